#include "base/code_page_437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orbendale {
namespace {

struct GlyphCase {
  unsigned char byte;
  std::string_view shape;
};

TEST(CodePage437Test, DrawsBoxBlockAndShadeCharacters) {
  const GlyphCase cases[] = {
      {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xDD, "▌"}, {0xDE, "▐"},  // blocks
      {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},                            // shades
      {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"}, {0xC4, "─"},      {0xB3, "│"},
      {0xC5, "┼"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"},      {0xCD, "═"},
      {0xBA, "║"}, {0xD5, "╒"}, {0xB7, "╖"}, {0xD8, "╪"}, {0xD7, "╫"},  // mixed lines
      {0x00, " "}, {0x01, "☺"}, {0x0D, "♪"}, {0x1A, "→"}, {0x1B, "←"},      {0x7F, "⌂"},
      {0x20, " "}, {0x40, "@"}, {0x7E, "~"}, {0x80, "Ç"}, {0x9E, "₧"},      {0xE1, "ß"},
      {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.shape) << "byte " << static_cast<int>(c.byte);
  }
}

// Decodes one UTF-8 sequence that must be the whole text; returns 0 when it is not one.
char32_t SingleCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (text.size() != length) return 0;
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3F);
  }
  return point;
}

// Every byte draws as one visible character of its own: no control character reaches a
// terminal, and only bytes 0 and 32 share their shape, the blank.
TEST(CodePage437Test, EveryByteIsOneDistinctPrintableCharacter) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t point = SingleCodePoint(Cp437Glyph(static_cast<unsigned char>(byte)));
    ASSERT_NE(point, 0U) << "byte " << byte;
    EXPECT_GE(point, 0x20U) << "byte " << byte;
    EXPECT_FALSE(point >= 0x7F && point < 0xA0) << "byte " << byte;
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(point).second) << "byte " << byte << " repeats";
    }
  }
  EXPECT_EQ(seen.size(), 255U);
}

}  // namespace
}  // namespace orbendale
