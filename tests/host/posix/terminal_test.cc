#include "host/posix/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace orbendale {
namespace {

// The PC's colour numbers and the ANSI colour each one is: the PC counts blue as 1 and red
// as 4, ANSI terminals the other way round.
struct ColourCase {
  int pc;
  const char* name;
  int ansi;  // 30 + this is the foreground, 40 + this the background
};

constexpr ColourCase kColours[] = {
    {0, "black", 0}, {1, "blue", 4},    {2, "green", 2}, {3, "cyan", 6},
    {4, "red", 1},   {5, "magenta", 5}, {6, "brown", 3}, {7, "light grey", 7},
};

TEST(PosixTerminalTest, EachAttributeSelectsItsAnsiColours) {
  for (const ColourCase& fore : kColours) {
    for (const ColourCase& back : kColours) {
      SCOPED_TRACE(std::string(fore.name) + " on " + back.name);
      const auto attribute = static_cast<std::uint8_t>(back.pc << 4 | fore.pc);
      const std::string pair =
          std::to_string(30 + fore.ansi) + ";" + std::to_string(40 + back.ansi);
      const std::string brightPair =
          std::to_string(90 + fore.ansi) + ";" + std::to_string(40 + back.ansi);
      EXPECT_EQ(AttributeSgr(attribute), "\x1b[0;" + pair + "m");
      EXPECT_EQ(AttributeSgr(attribute | 0x08), "\x1b[0;" + brightPair + "m");
      EXPECT_EQ(AttributeSgr(attribute | 0x80), "\x1b[0;" + pair + ";5m");
    }
  }
}

}  // namespace
}  // namespace orbendale
