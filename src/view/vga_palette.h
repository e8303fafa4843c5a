// The PC's 16 text colours as a VGA card shows them, in the board's colour numbering
// (0 black to 15 bright white).
#pragma once

#include <array>
#include <cstdint>

namespace orbendale {

struct RgbColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr std::array<RgbColour, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 bright white
}};

// A colour code's attribute: background in the high four bits, foreground in the low four.
inline constexpr std::uint8_t Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
inline constexpr std::uint8_t Background(std::uint8_t attribute) { return attribute >> 4; }

// Light grey on black, the screen's colours before any colour code.
inline constexpr std::uint8_t kDefaultAttribute = 0x07;

}  // namespace orbendale
