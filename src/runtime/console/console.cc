/*
 * Turns printed lines into positioned draws on the terminal, or into a plain byte stream when
 * standard output is redirected. PrintLine chooses between the two by the flag set at
 * construction, and both ways end in LineEnd. Rows and columns count from 1.
 */
#include "runtime/console/console.h"

#include <algorithm>

#include "runtime/errors/run_error.h"

namespace orbendale {

std::uint8_t ComposeAttribute(int foreground, int background) {
  // Foreground 20 on background 1 gives 4, 10h and 80h, together 94h; background 9 gives the same,
  // as its bit 3 is dropped.
  int attribute = (foreground & 0x0F) | ((background & 0x07) << 4);
  if (foreground >= 16) attribute |= 0x80;
  return static_cast<std::uint8_t>(attribute);
}

Console::Console(Terminal& terminal) : terminal_(terminal) {
  state_.redirected = !terminal.StdoutIsTerminal();
  ScreenSize size = terminal.Size();
  state_.width = std::max(size.columns, 1);
  // At least two rows, so that LineEnd's text area, one row less, is never empty.
  state_.height = std::max(size.rows, 2);
}

void Console::ClearScreen() {
  terminal_.Clear(state_.attribute);
  state_.row = 1;
  if (!state_.redirected) state_.column = 1;
  terminal_.PlaceCursor(1, 1);
}

void Console::SetColour(std::optional<int> foreground, std::optional<int> background) {
  // All checks come before the first assignment, so a refused call leaves the colours unchanged.
  if (!foreground && !background) RaiseRunError(IllegalFunctionCall);
  if (foreground && (*foreground < 0 || *foreground > 31)) RaiseRunError(IllegalFunctionCall);
  if (background && (*background < 0 || *background > 15)) RaiseRunError(IllegalFunctionCall);
  if (foreground) state_.foreground = *foreground;
  if (background) state_.background = *background;
  state_.attribute = ComposeAttribute(state_.foreground, state_.background);
}

void Console::PrintLine(std::string_view text) {
  int columnsLeft = state_.width - state_.column + 1;
  if (state_.column != 1 && static_cast<int>(text.size()) > columnsLeft) LineEnd();
  if (state_.redirected) {
    WriteRedirected(text);
  } else {
    DrawWrapped(text);
  }
  LineEnd();
}

void Console::DrawWrapped(std::string_view text) {
  while (!text.empty()) {
    // Wraps only when more text follows: at width 80, exactly 80 characters leave the column at 81
    // and get just PrintLine's line end, with no blank row.
    if (state_.column > state_.width) LineEnd();
    std::size_t room = static_cast<std::size_t>(state_.width - state_.column + 1);
    std::string_view piece = text.substr(0, room);
    terminal_.Draw(state_.row, state_.column, piece, state_.attribute);
    state_.column += static_cast<int>(piece.size());
    text.remove_prefix(piece.size());
  }
  // After a full row the column is one past the width, so the cursor is held at the last column.
  terminal_.PlaceCursor(state_.row, std::min(state_.column, state_.width));
}

void Console::WriteRedirected(std::string_view text) {
  terminal_.WriteOutput(text);
  state_.column += static_cast<int>(text.size());
}

void Console::LineEnd() {
  state_.column = 1;
  if (state_.redirected) {
    terminal_.WriteOutput("\r\n");
    return;
  }
  // The text area is every row but the last; a line below it scrolls the area up.
  int lastTextRow = state_.height - 1;
  if (state_.row < lastTextRow) {
    ++state_.row;
  } else {
    terminal_.ScrollUp(lastTextRow, state_.attribute);
    state_.row = lastTextRow;
  }
  terminal_.PlaceCursor(state_.row, 1);
}

}  // namespace orbendale
