/*
 * Keeps a terminal's screen as one row-major array of cells that drawing, clearing and scrolling
 * change in place. Rows and columns count from 1, so the index takes one off each. Tests read the
 * result back through Cell and RowText.
 */
#include "support/virtual_terminal.h"

#include <algorithm>

namespace orbendale {

VirtualTerminal::VirtualTerminal(int rows, int columns, bool outputTerminal)
    : outputIsTerminal(outputTerminal),
      rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)) {}

void VirtualTerminal::Clear(std::uint8_t attribute) {
  std::fill(cells_.begin(), cells_.end(), ScreenCell{' ', attribute});
}

void VirtualTerminal::Draw(int row, int column, std::string_view text, std::uint8_t attribute) {
  ++drawCalls;
  for (char c : text) {
    // Text past the right edge is cut, not wrapped, or it would run into the next row's cells.
    if (column > columns_) break;
    // With 80 columns, row 2, column 3 is cell 82.
    cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)] = {c, attribute};
    ++column;
  }
}

void VirtualTerminal::ScrollUp(int lastRow, std::uint8_t attribute) {
  auto begin = cells_.begin();
  // Rows 2 to lastRow move up by one and lastRow is blanked; rows below it stay.
  std::move(begin + columns_, begin + lastRow * columns_, begin);
  std::fill(begin + (lastRow - 1) * columns_, begin + lastRow * columns_,
            ScreenCell{' ', attribute});
}

void VirtualTerminal::PlaceCursor(int row, int column) {
  cursorRow = row;
  cursorColumn = column;
}

const ScreenCell& VirtualTerminal::Cell(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += Cell(row, column).character;
  return text;
}

}  // namespace orbendale
