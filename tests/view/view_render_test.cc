/*
 * Runs bulletins through the four ways out of the viewer: plain text, stripped bytes, terminal
 * sequences and a web page. Text, terminal and page output start from BuildPanel, while stripping
 * works on the raw bytes. The worked example is read from a file, and the small helpers here
 * split, count and repeat text so that expected rows can be written compactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "view/ansi_render.h"
#include "view/bulletin_strip.h"
#include "view/html_render.h"
#include "view/panel.h"
#include "view/text_render.h"

namespace orbendale {
namespace {

// The file is read afresh on each call, so a test may append to its copy without touching the
// others.
std::string FourRecordBulletin() { return ReadFileBytes(FourRecordBulletinPath()); }

// Splits at each end mark and drops the marks. A closing mark adds no empty last line: "a\r\n"
// gives one line, "a\r\n\r\nb" gives "a", "" and "b", and empty text gives none. The end must not
// be empty, since the search moves on by its length.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(end, at)) != std::string::npos;) {
    lines.push_back(text.substr(at, found - at));
    at = found + end.size();
  }
  // A last line without an end mark is still kept.
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// Screen columns of UTF-8 text whose characters are each one column wide.
std::size_t CodePoints(const std::string& text) {
  std::size_t count = 0;
  // A UTF-8 byte of the form 10xxxxxx continues a character, so only first bytes add one: "│█" is
  // six bytes and counts 2.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Takes a string, not a char, because the repeated glyphs are several bytes long in UTF-8.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TextRenderTest, WorkedExampleGivesTwentyTwoLinesOfTheFullPanelWidth) {
  const std::string text = RenderText(BuildPanel(FourRecordBulletin()));
  // SplitLines gives the same lines with or without a closing line end, so that end is checked by
  // itself.
  ASSERT_EQ(text.back(), '\n');
  const auto lines = SplitLines(text, "\n");
  ASSERT_EQ(lines.size(), 22U);
  // The bulletin's first line only sets colour and clears the screen, which leaves an empty row.
  EXPECT_EQ(lines[0], "");
  for (std::size_t line = 1; line <= 20; ++line) {
    EXPECT_EQ(CodePoints(lines[line]), 78U) << "line " << line + 1;
  }
  EXPECT_EQ(lines[1], "█" + Repeat("▀", 29) + " Pendravoltaskins " + Repeat("▀", 29) + "█");
  EXPECT_EQ(lines[4], "███│    2 - 9    ││     3 ││  75.00 " + Repeat("▀", 38) + "│███");
  EXPECT_EQ(lines[18], "███│ 1000 and up ││     1 ││  25.00 " + Repeat("▀", 12) +
                           std::string(26, ' ') + "│███");
  // 4 + 13 + 2 + 7 + 2 + 46 + 4 = 78, so the bottom border is as wide as the rows above it.
  EXPECT_EQ(lines[19],
            "███└" + Repeat("─", 13) + "┘└" + Repeat("─", 7) + "┘└" + Repeat("─", 46) + "┘███");
  EXPECT_EQ(lines[21], std::string(24, ' ') + "Average Calls Per User = %305.25");
}

TEST(StripTest, WorkedExampleKeepsItsBytesAndLineEndsWithoutCodes) {
  const std::string stripped = StripBulletin(FourRecordBulletin());
  EXPECT_EQ(stripped.find("@X"), std::string::npos);
  EXPECT_EQ(stripped.find("@CLS@"), std::string::npos);
  const auto lines = SplitLines(stripped, "\r\n");
  ASSERT_EQ(lines.size(), 22U);
  EXPECT_EQ(stripped.substr(stripped.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], "");
  // Stripped text keeps the bulletin's one byte for each column, so size serves here where the
  // UTF-8 text needs CodePoints. The message shows line numbers counted from 1.
  for (std::size_t line = 1; line <= 20; ++line) EXPECT_EQ(lines[line].size(), 78U) << line + 1;
  EXPECT_EQ(lines[4], "\xdb\xdb\xdb\xb3    2 - 9    \xb3\xb3     3 \xb3\xb3  75.00 " +
                          std::string(38, '\xdf') + "\xb3\xdb\xdb\xdb");
  EXPECT_EQ(lines[21], std::string(24, ' ') + "Average Calls Per User = %305.25");
}

TEST(StripTest, LeavesLiteralAtSignsAndEverythingFromTheEndMarkOn) {
  // The first "@" is literal because the "@X07" after it is a whole code, which is removed. "@X1"
  // lacks its second digit and stays. Byte 26 ends the reading of codes, so "@X07SAUCE" is left
  // untouched.
  EXPECT_EQ(StripBulletin("@@X07a@X1@PAUSE@b\nc\x1a@X07SAUCE"), "@a@X1b\nc\x1a@X07SAUCE");
}

TEST(AnsiRenderTest, MapsTheSixteenColoursToStandardSgrCodes) {
  const char* const hex = "0123456789ABCDEF";
  // Indexed by the bulletin's colour digit. Digit 3 is cyan, 36, and digit 6 is brown, 33, as SGR
  // orders red and blue the other way round; from 8 on, the same order repeats 60 higher.
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    const std::string asFore =
        RenderAnsi(BuildPanel(std::string{"@X0"} + hex[colour] + "A"), ColourDepth::Standard16);
    // Ending the pattern in "mA" proves that the sequence stands directly before the letter it
    // colours.
    EXPECT_NE(asFore.find("\x1b[0;" + std::to_string(foreground[colour]) + ";40mA"),
              std::string::npos)
        << "foreground " << colour << ": " << asFore;
    const std::string asBack =
        RenderAnsi(BuildPanel(std::string{"@X"} + hex[colour] + "7A"), ColourDepth::Standard16);
    // For colour 12 the code is "@XC7A" and the expected background 91 + 10 = 101, a bright
    // background, not blinking text.
    EXPECT_NE(asBack.find("\x1b[0;37;" + std::to_string(foreground[colour] + 10) + "mA"),
              std::string::npos)
        << "background " << colour << ": " << asBack;
  }
}

TEST(AnsiRenderTest, TrueColourUsesTheVgaPalette) {
  // 68 puts foreground 8, dark grey 85;85;85, on background 6, brown 170;85;0, whose green is half
  // its red.
  const std::string ansi = RenderAnsi(BuildPanel("@X1EA@X68B"), ColourDepth::TrueColour);
  EXPECT_NE(ansi.find("\x1b[0;38;2;255;255;85;48;2;0;0;170mA"), std::string::npos) << ansi;
  EXPECT_NE(ansi.find("\x1b[0;38;2;85;85;85;48;2;170;85;0mB"), std::string::npos) << ansi;
}

TEST(AnsiRenderTest, ResetsEveryRowAndTheEndAndClearsWhenTheBulletinDoes) {
  // Each row ends in a reset before its line end, so the background does not spill past the text;
  // the last reset belongs to the whole output.
  EXPECT_EQ(RenderAnsi(BuildPanel("@X1Eab@X1Ec\r\nd"), ColourDepth::Standard16),
            "\x1b[0;93;44mabc\x1b[0m\r\n"
            "\x1b[0;93;44md\x1b[0m\r\n"
            "\x1b[0m");
  // One reset follows the clear and one ends the output. No row was drawn after the clear, so
  // there is no line end.
  EXPECT_EQ(RenderAnsi(BuildPanel("@X1F@CLS@"), ColourDepth::Standard16),
            "\x1b[0;97;44m\x1b[H\x1b[2J\x1b[0m\x1b[0m");
  EXPECT_EQ(RenderAnsi(BuildPanel(""), ColourDepth::Standard16), "\x1b[0m");
}

// Escape and other control bytes in a bulletin are drawn as their shapes: the only control
// bytes that reach the terminal are the viewer's own sequences and line ends.
TEST(AnsiRenderTest, SendsNoControlBytesOfTheBulletin) {
  // The added bytes follow the sample's text and include a clear sequence, which must come out as
  // visible glyphs.
  const std::string bulletin = FourRecordBulletin() + "\x1b[2J\x07\x08\x0c\x7f";
  const std::string ansi = RenderAnsi(BuildPanel(bulletin), ColourDepth::TrueColour);
  EXPECT_NE(ansi.find("←[2J•◘♀⌂"), std::string::npos);
  for (std::size_t at = 0; at < ansi.size(); ++at) {
    const auto byte = static_cast<unsigned char>(ansi[at]);
    if (byte == 0x1b) {
      // Each escape byte is compared with the start of a sequence the renderer itself may send, so
      // a stray one fails with its position.
      EXPECT_TRUE(ansi.compare(at, 4, "\x1b[0;") == 0 || ansi.compare(at, 4, "\x1b[0m") == 0 ||
                  ansi.compare(at, 3, "\x1b[H") == 0 || ansi.compare(at, 4, "\x1b[2J") == 0)
          << "at " << at;
    } else if (byte != '\r' && byte != '\n') {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << int{byte} << " at " << at;
    }
  }
}

// Counts matches by searching again one character after the last hit, so overlapping ones are
// included; no match gives 0.
std::size_t Count(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlRenderTest, OneElementForEachRunOfSameColouredCells) {
  // Four colour codes give three spans: the second equals the first and joins its run, while the
  // line end parts "d" from "e" though both are 1E.
  const std::string html = RenderHtml(BuildPanel("@X1Fab@X1Fc@X1Ed\r\n@X1Ee"), "x");
  EXPECT_NE(html.find("<span class=\"b1 fF\">abc</span><span class=\"b1 fE\">d</span>\n"
                      "<span class=\"b1 fE\">e</span>\n</pre>"),
            std::string::npos)
      << html;
  EXPECT_EQ(Count(html, "<span"), 3U);
}

TEST(HtmlRenderTest, EscapesTextAndTitle) {
  // Byte 0xDB is drawn as "█" in the panel, but the title has no such mapping, so 0x01 and 0xE9
  // both turn into "?".
  const std::string html = RenderHtml(BuildPanel("<a href=x>&amp;\xdb"), "<b>&\x01\xe9.BBS");
  EXPECT_NE(html.find("&lt;a href=x&gt;&amp;amp;█"), std::string::npos) << html;
  EXPECT_NE(html.find("<title>&lt;b&gt;&amp;??.BBS</title>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<a href"), std::string::npos);
}

TEST(HtmlRenderTest, IsAStandalonePageInTheVgaPalette) {
  const std::string html = RenderHtml(BuildPanel(FourRecordBulletin()), "BULLETIN.BBS");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0U);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  // Scripts, linked styles, images and addresses would each tie the page to something outside it,
  // so none of their spellings may occur, not even "//".
  for (const std::string_view outside :
       {"<script", "<link", "<img", "src=", "url(", "@import", "http:", "https:", "//"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(html.find("width: 80ch"), std::string::npos);
  // Class b takes the background digit and f the foreground digit, so the cell colour 1A is
  // written as "b1 fA".
  EXPECT_NE(html.find(".b1 { background-color: #0000AA; }"), std::string::npos);
  EXPECT_NE(html.find(".fA { color: #55FF55; }"), std::string::npos);
  EXPECT_NE(html.find(".b7 { background-color: #AAAAAA; }"), std::string::npos);
  EXPECT_NE(html.find(".f6 { color: #AA5500; }"), std::string::npos);
  // The cleared first row stays: the line end after <pre> is the one a browser drops.
  EXPECT_NE(html.find("<pre class=\"panel b0\">\n\n<span class=\"b0 fF\">█</span>"),
            std::string::npos);
  // The 20 matches are the panel's rows, whose left edge is a white block on black, counted only
  // where a line begins.
  EXPECT_EQ(Count(html, "\n<span class=\"b0 fF\">█</span>"), 20U);
  EXPECT_TRUE(html.ends_with("</pre>\n</body>\n</html>\n"));
}

}  // namespace
}  // namespace orbendale
