/*
 * Checks the escape sequences that RenderAnsi makes from a built panel, in sixteen colours and in
 * true colour. Each bulletin goes through BuildPanel first, so the tests also rest on how colour
 * codes and clearing are read there.
 */
#include "view/ansi_render.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_bulletin.h"
#include "view/panel.h"

namespace orbendale {
namespace {

TEST(AnsiRenderTest, MapsTheSixteenColoursToStandardSgrCodes) {
  const char* const hex = "0123456789ABCDEF";
  // SGR numbers swap red and blue against the bulletin's digits: 1 is blue, 34, and 4 is red, 31.
  // Digits 8 to F take the bright codes from 90.
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    const std::string asFore =
        RenderAnsi(BuildPanel(std::string{"@X0"} + hex[colour] + "A"), ColourDepth::Standard16);
    EXPECT_NE(asFore.find("\x1b[0;" + std::to_string(foreground[colour]) + ";40mA"),
              std::string::npos)
        << "foreground " << colour << ": " << asFore;
    const std::string asBack =
        RenderAnsi(BuildPanel(std::string{"@X"} + hex[colour] + "7A"), ColourDepth::Standard16);
    // Backgrounds lie 10 above foregrounds, bright ones too: "@X97A" gives 94 + 10 = 104.
    EXPECT_NE(asBack.find("\x1b[0;37;" + std::to_string(foreground[colour] + 10) + "mA"),
              std::string::npos)
        << "background " << colour << ": " << asBack;
  }
}

TEST(AnsiRenderTest, TrueColourUsesTheVgaPalette) {
  // In 1E the background is 1, blue 0;0;170, and the foreground E, yellow 255;255;85.
  const std::string ansi = RenderAnsi(BuildPanel("@X1EA@X68B"), ColourDepth::TrueColour);
  EXPECT_NE(ansi.find("\x1b[0;38;2;255;255;85;48;2;0;0;170mA"), std::string::npos) << ansi;
  EXPECT_NE(ansi.find("\x1b[0;38;2;85;85;85;48;2;170;85;0mB"), std::string::npos) << ansi;
}

TEST(AnsiRenderTest, ResetsEveryRowAndTheEndAndClearsWhenTheBulletinDoes) {
  // Repeating the colour in force opens no new sequence, so "abc" is one run. The colour lasts
  // into the next row but must be sent again there after the reset.
  EXPECT_EQ(RenderAnsi(BuildPanel("@X1Eab@X1Ec\r\nd"), ColourDepth::Standard16),
            "\x1b[0;93;44mabc\x1b[0m\r\n"
            "\x1b[0;93;44md\x1b[0m\r\n"
            "\x1b[0m");
  // The colour comes before the erase, so a terminal that erases with the current background fills
  // the screen with it.
  EXPECT_EQ(RenderAnsi(BuildPanel("@X1F@CLS@"), ColourDepth::Standard16),
            "\x1b[0;97;44m\x1b[H\x1b[2J\x1b[0m\x1b[0m");
  EXPECT_EQ(RenderAnsi(BuildPanel(""), ColourDepth::Standard16), "\x1b[0m");
}

// Escape and other control bytes in a bulletin are drawn as their shapes: the only control
// bytes that reach the terminal are the viewer's own sequences and line ends.
TEST(AnsiRenderTest, SendsNoControlBytesOfTheBulletin) {
  const std::string bulletin = FourRecordBulletin() + "\x1b[2J\x07\x08\x0c\x7f";
  const std::string ansi = RenderAnsi(BuildPanel(bulletin), ColourDepth::TrueColour);
  EXPECT_NE(ansi.find("←[2J•◘♀⌂"), std::string::npos);
  for (std::size_t at = 0; at < ansi.size(); ++at) {
    const auto byte = static_cast<unsigned char>(ansi[at]);
    if (byte == 0x1b) {
      // Only a colour, a reset, cursor home or a screen clear may begin at an escape byte.
      EXPECT_TRUE(ansi.compare(at, 4, "\x1b[0;") == 0 || ansi.compare(at, 4, "\x1b[0m") == 0 ||
                  ansi.compare(at, 3, "\x1b[H") == 0 || ansi.compare(at, 4, "\x1b[2J") == 0)
          << "at " << at;
    } else if (byte != '\r' && byte != '\n') {
      // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass.
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << int{byte} << " at " << at;
    }
  }
}

}  // namespace
}  // namespace orbendale
