#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "view/panel.h"

namespace orbendale {
namespace {

// The bytes of each row.
std::vector<std::string> RowBytes(const Panel& panel) {
  std::vector<std::string> rows;
  for (const auto& row : panel.rows) {
    std::string bytes;
    for (const PanelCell& cell : row) bytes += static_cast<char>(cell.byte);
    rows.push_back(bytes);
  }
  return rows;
}

using Rows = std::vector<std::string>;

struct PanelCase {
  std::string bulletin;
  Rows rows;
};

TEST(PanelTest, PlacesTextAsAnEightyColumnTerminalDoes) {
  const PanelCase cases[] = {
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"ab\ncd", {"ab", "cd"}},  // a lone LF also starts the next row
      {"abc\rX", {"Xbc"}},       // CR goes back over the row
      {"ab\tc", {"ab      c"}},  // tab stops every 8 columns
      {"\tc", {"        c"}},    // a tab on a stop moves to the next one
      {"abcdefgh\tc", {"abcdefgh        c"}},
      {"ab\x1a"
       "cd\r\nef",
       {"ab"}},  // byte 26 ends the bulletin
      {std::string(81, 'x'), {std::string(80, 'x'), "x"}},
      // A full row followed by its line end takes one row, not two.
      {std::string(80, 'x') + "\r\ny", {std::string(80, 'x'), "y"}},
      {"old\r\nrows\r\n@X1F@CLS@new", {"new"}},
      {"@X0F@MOREOFF@@BREAKON@@CLS@\r\nA", {"", "A"}},
  };
  for (const PanelCase& c : cases) {
    EXPECT_EQ(RowBytes(BuildPanel(c.bulletin)), c.rows) << "bulletin \"" << c.bulletin << "\"";
  }
}

TEST(PanelTest, CellsTakeTheColourInForceWhenDrawn) {
  const Panel panel = BuildPanel("A@X1EB\tC\rD");
  ASSERT_EQ(panel.rows.size(), 1U);
  const auto& row = panel.rows[0];
  ASSERT_EQ(row.size(), 9U);
  EXPECT_EQ(row[0].attribute, 0x1E);  // D, drawn over A after the CR
  EXPECT_EQ(row[1].attribute, 0x1E);
  EXPECT_EQ(row[4].attribute, 0x1E);  // the tab's blanks
  EXPECT_EQ(row[8].attribute, 0x1E);
  EXPECT_FALSE(panel.cleared);
  EXPECT_EQ(BuildPanel("A").rows[0][0].attribute, kDefaultAttribute);
}

TEST(PanelTest, ClearingRemembersItsColours) {
  const Panel panel = BuildPanel("x@X1F@CLS@@X07y");
  EXPECT_TRUE(panel.cleared);
  EXPECT_EQ(panel.clearAttribute, 0x1F);
  ASSERT_EQ(RowBytes(panel), Rows{"y"});
  EXPECT_EQ(panel.rows[0][0].attribute, 0x07);
}

// The worked example as the board shows it: an empty row where the control line cleared the
// screen, then the 78-column panel and the average line.
TEST(PanelTest, WorkedExampleFillsThePanel) {
  const Panel panel = BuildPanel(ReadFileBytes(FourRecordBulletinPath()));
  ASSERT_EQ(panel.rows.size(), 22U);
  EXPECT_TRUE(panel.cleared);
  EXPECT_EQ(panel.clearAttribute, 0x0F);
  EXPECT_TRUE(panel.rows[0].empty());
  for (std::size_t row = 1; row <= 20; ++row) EXPECT_EQ(panel.rows[row].size(), 78U) << row;
  EXPECT_EQ(panel.rows[21].size(), 56U);

  const struct {
    std::size_t row, column;
    unsigned char byte;
    std::uint8_t attribute;
  } cells[] = {
      {1, 0, 219, 0x0F},   {1, 1, 223, 0x7F},   {1, 30, ' ', 0x71},  {1, 77, 219, 0x08},
      {2, 0, 219, 0x0F},   {2, 1, 219, 0x07},   {2, 2, 219, 0x11},   {2, 3, 218, 0x10},
      {4, 4, ' ', 0x1B},   {4, 35, ' ', 0x1B},  {4, 36, 223, 0x1A},  {4, 73, 223, 0x1A},
      {4, 74, 179, 0x19},  {4, 75, 219, 0x11},  {4, 76, 219, 0x07},  {4, 77, 219, 0x08},
      {18, 47, 223, 0x1A}, {18, 48, ' ', 0x1A}, {19, 74, 217, 0x19}, {20, 16, ' ', 0x70},
      {21, 24, 'A', 0x0E},
  };
  for (const auto& c : cells) {
    const PanelCell& cell = panel.rows[c.row][c.column];
    EXPECT_EQ(cell.byte, c.byte) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(cell.attribute, c.attribute) << "row " << c.row << " column " << c.column;
  }
}

}  // namespace
}  // namespace orbendale
