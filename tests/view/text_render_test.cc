/*
 * Checks the plain UTF-8 text RenderText gives for the sample bulletin. Widths are counted in code
 * points, since box and block characters take three bytes but one column.
 */
#include "view/text_render.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_bulletin.h"
#include "view/panel.h"

namespace orbendale {
namespace {

// Screen columns of UTF-8 text whose characters are each one column wide.
std::size_t CodePoints(const std::string& text) {
  std::size_t count = 0;
  // Continuation bytes have 10 as their top bits and are skipped, so "█" counts once.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The piece is a string because a glyph such as "▀" does not fit in one char.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TextRenderTest, WorkedExampleGivesTwentyTwoLinesOfTheFullPanelWidth) {
  const std::string text = RenderText(BuildPanel(FourRecordBulletin()));
  ASSERT_EQ(text.back(), '\n');
  const auto lines = SplitLines(text, "\n");
  ASSERT_EQ(lines.size(), 22U);
  EXPECT_EQ(lines[0], "");
  for (std::size_t line = 1; line <= 20; ++line) {
    EXPECT_EQ(CodePoints(lines[line]), 78U) << "line " << line + 1;
  }
  // 1 + 29 + 18 + 29 + 1 = 78 columns, the title counted with its two blanks.
  EXPECT_EQ(lines[1], "█" + Repeat("▀", 29) + " Pendravoltaskins " + Repeat("▀", 29) + "█");
  EXPECT_EQ(lines[4], "███│    2 - 9    ││     3 ││  75.00 " + Repeat("▀", 38) + "│███");
  // 12 bar glyphs and 26 blanks fill the 38 columns that the 75.00 row fills with bar alone.
  EXPECT_EQ(lines[18], "███│ 1000 and up ││     1 ││  25.00 " + Repeat("▀", 12) +
                           std::string(26, ' ') + "│███");
  EXPECT_EQ(lines[19],
            "███└" + Repeat("─", 13) + "┘└" + Repeat("─", 7) + "┘└" + Repeat("─", 46) + "┘███");
  EXPECT_EQ(lines[21], std::string(24, ' ') + "Average Calls Per User = %305.25");
}

}  // namespace
}  // namespace orbendale
