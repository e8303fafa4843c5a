// The console device: the text screen and the standard handles. The console service keeps
// the cursor and colours; a Terminal only draws what it is told.
//
// Implementations:
// - PosixTerminal (host/posix/terminal.h), the host's own, returned by HostTerminal().
// - VirtualTerminal (tests/support/virtual_terminal.h): a screen of cells in memory, for tests
//   of what the console draws.
// - RecordingTerminal (tests/support/recording_terminal.h): keeps every write to standard
//   output and every key awaited, in order, for tests of the error report.
//
// No operation reports a failure: the console has nowhere to report its own. An operation
// that cannot draw (no terminal, a closed one) does nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace orbendale {

struct ScreenSize {
  int rows = 25;
  int columns = 80;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard output, or standard input, is a terminal (isatty at the start of the
  // process; a redirected handle is not). Does not block.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;
  // The screen's rows and columns; 25 by 80 when the terminal does not say. Does not block.
  virtual ScreenSize Size() = 0;

  // Screen operations; rows and columns count from 1. The attribute is the PC text
  // attribute byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7. Each may
  // block while the terminal holds its output (flow control, Ctrl-S).
  //
  // Blanks the whole screen in the attribute and puts the cursor at row 1, column 1.
  virtual void Clear(std::uint8_t attribute) = 0;
  // Draws code-page-437 bytes from the given cell on, on one row.
  virtual void Draw(int row, int column, std::string_view text, std::uint8_t attribute) = 0;
  // Scrolls rows 1 to lastRow up by one; the new row lastRow is blank in the attribute.
  virtual void ScrollUp(int lastRow, std::uint8_t attribute) = 0;
  // Moves the cursor to the cell.
  virtual void PlaceCursor(int row, int column) = 0;

  // Standard output as plain bytes, written whole with no translation, whether it is a
  // terminal, a file or a pipe. Blocks while a pipe or terminal on it is full.
  virtual void WriteOutput(std::string_view bytes) = 0;

  // Discards keys already typed, then waits for one key press without echo and returns
  // after it, with the input's settings as they were. Blocks until a key comes; returns at
  // once when standard input is not a terminal.
  virtual void AwaitFreshKey() = 0;

  // The process is ending: leave the terminal's attributes as the shell expects them.
  // Does not block beyond a draw.
  virtual void Finish() = 0;
};

// The process's own terminal, a PosixTerminal (standard output, or the controlling terminal
// when standard output is redirected).
Terminal& HostTerminal();

}  // namespace orbendale
