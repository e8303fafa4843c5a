/*
 * Runs Console against a VirtualTerminal that records cells, cursor, draw calls and redirected
 * bytes. SetColour changes the attribute in the console's state, and a later PrintLine carries it
 * into the cells it draws. When stdout is not a terminal, the same calls draw nothing and the text
 * goes out as bytes.
 */
#include "runtime/console/console.h"

#include <gtest/gtest.h>

#include "runtime/errors/run_error.h"
#include "support/error_capture.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

TEST(ConsoleTest, SetColourChecksRangesAndComposesTheAttribute) {
  struct Case {
    std::optional<int> foreground, background;
    int error;
    std::uint8_t attribute;
  };
  // The low four bits of the foreground are kept, and 16 or more sets the blink bit 80h; the low
  // three bits of the background go to bits 4-6. Background 15 thus becomes 7, and with foreground
  // 15 gives 7Fh.
  const Case cases[] = {
      {14, 0, 0, 0x0E},
      {3, 0, 0, 0x03},
      {31, 0, 0, 0x8F},  // blinking bright white
      {7, 9, 0, 0x17},   // background 9 draws as 1
      {15, 15, 0, 0x7F},
      {32, 0, IllegalFunctionCall, 0x07},
      {0, 16, IllegalFunctionCall, 0x07},
      {-1, 0, IllegalFunctionCall, 0x07},
      {std::nullopt, std::nullopt, IllegalFunctionCall, 0x07},
      {std::nullopt, 1, 0, 0x17},
  };
  for (const Case& c : cases) {
    // A new console starts at 07h, so a refused call must still show 07h, and an omitted
    // foreground with background 1 gives 17h.
    VirtualTerminal terminal;
    Console console(terminal);
    EXPECT_EQ(ErrorOf([&] { console.SetColour(c.foreground, c.background); }), c.error);
    EXPECT_EQ(console.state().attribute, c.attribute);
  }
}

TEST(ConsoleTest, BannerLeavesItsLinesAndAClearedScreen) {
  VirtualTerminal terminal;
  Console console(terminal);
  console.ClearScreen();
  console.SetColour(14, 0);
  console.PrintLine("Title");
  console.SetColour(3, 0);
  console.PrintLine("Attribution");
  EXPECT_EQ(terminal.RowText(1).substr(0, 6), "Title ");
  EXPECT_EQ(terminal.Cell(1, 1).attribute, 0x0E);
  EXPECT_EQ(terminal.Cell(2, 1).attribute, 0x03);
  EXPECT_EQ(terminal.Cell(1, 6).attribute, 0x07);  // untouched cells stay light grey on black
  EXPECT_EQ(terminal.Cell(25, 80).attribute, 0x07);
  EXPECT_EQ(terminal.cursorRow, 3);
  EXPECT_EQ(terminal.cursorColumn, 1);
  EXPECT_EQ(terminal.output, "");
  EXPECT_EQ(terminal.drawCalls, 2);  // a line that fits is drawn in one step
}

TEST(ConsoleTest, TextAreaScrollsAndTheLastRowIsNeverWritten) {
  VirtualTerminal terminal(5, 20);
  Console console(terminal);
  console.ClearScreen();
  // The first scroll comes at the end of D, written on row 4; E and F scroll once more each,
  // pushing out A, B and C.
  for (char c = 'A'; c <= 'F'; ++c) console.PrintLine(std::string(1, c));
  // Rows 1-4 are the text area; every line end below it scrolls, so after six lines the
  // area holds D, E, F and the blank row of the cursor.
  EXPECT_EQ(terminal.RowText(1)[0], 'D');
  EXPECT_EQ(terminal.RowText(3)[0], 'F');
  EXPECT_EQ(terminal.RowText(4)[0], ' ');
  EXPECT_EQ(terminal.RowText(5), std::string(20, ' '));
  EXPECT_EQ(terminal.cursorRow, 4);
}

TEST(ConsoleTest, LongTextWrapsAtTheLastColumn) {
  VirtualTerminal terminal(25, 10);
  Console console(terminal);
  console.ClearScreen();
  // Ten of the thirteen characters fill row 1 and three go to row 2; the line end then moves the
  // cursor to row 3.
  console.PrintLine("abcdefghijklm");
  EXPECT_EQ(terminal.RowText(1), "abcdefghij");
  EXPECT_EQ(terminal.RowText(2).substr(0, 4), "klm ");
  EXPECT_EQ(terminal.cursorRow, 3);
}

TEST(ConsoleTest, RedirectedOutputIsPlainBytesWithCrLf) {
  VirtualTerminal terminal(25, 80, /*stdoutIsTerminal=*/false);
  Console console(terminal);
  console.ClearScreen();
  console.SetColour(14, 0);
  console.PrintLine("Orbendale v2.0");
  console.SetColour(3, 0);
  console.PrintLine("\xB3 x");
  // Clearing and colour changes add no bytes, and B3h passes through unconverted.
  EXPECT_EQ(terminal.output, "Orbendale v2.0\r\n\xB3 x\r\n");
  EXPECT_EQ(terminal.drawCalls, 0);
  EXPECT_EQ(terminal.RowText(1), std::string(80, ' '));
}

}  // namespace
}  // namespace orbendale
