// The run's console: clear the screen, set colours, print lines. Keeps the cursor and the
// colours; the Terminal beneath only draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/terminal.h"

namespace orbendale {

struct ConsoleState {
  int foreground = 7;  // 0-31; 16-31 blink
  int background = 0;  // 0-15
  std::uint8_t attribute = 7;
  int row = 1;
  int column = 1;  // the cursor column, or the stream column while redirected
  int width = 80;
  int height = 25;
  bool redirected = false;
};

// The PC attribute byte of a colour pair: foreground in bits 0-3, background's low three
// bits in bits 4-6, blink in bit 7.
std::uint8_t ComposeAttribute(int foreground, int background);

class Console {
 public:
  // Decides the redirected flag and the screen size once, before any output.
  explicit Console(Terminal& terminal);

  void ClearScreen();
  // At least one colour must be given; raises IllegalFunctionCall otherwise, or when a
  // colour is out of range.
  void SetColour(std::optional<int> foreground, std::optional<int> background);
  void PrintLine(std::string_view text);

  const ConsoleState& state() const { return state_; }

 private:
  void DrawWrapped(std::string_view text);
  void LineEnd();
  void WriteRedirected(std::string_view text);

  Terminal& terminal_;
  ConsoleState state_;
};

}  // namespace orbendale
