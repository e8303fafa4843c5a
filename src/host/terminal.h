// The console device: the text screen and the standard handles. The console service keeps
// the cursor and colours; a Terminal only draws what it is told.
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

  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;
  virtual ScreenSize Size() = 0;

  // Screen operations; rows and columns count from 1. The attribute is the PC text
  // attribute byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
  virtual void Clear(std::uint8_t attribute) = 0;
  // Draws code-page-437 bytes from the given cell on, on one row.
  virtual void Draw(int row, int column, std::string_view text, std::uint8_t attribute) = 0;
  // Scrolls rows 1 to lastRow up by one; the new row lastRow is blank in the attribute.
  virtual void ScrollUp(int lastRow, std::uint8_t attribute) = 0;
  virtual void PlaceCursor(int row, int column) = 0;

  // Standard output as plain bytes, written at once.
  virtual void WriteOutput(std::string_view bytes) = 0;

  // Discards keys already typed, then waits for one key press without echo.
  virtual void AwaitFreshKey() = 0;

  // The process is ending: leave the terminal's attributes as the shell expects them.
  virtual void Finish() = 0;
};

// The process's own terminal (standard output, or the controlling terminal when standard
// output is redirected).
Terminal& HostTerminal();

}  // namespace orbendale
