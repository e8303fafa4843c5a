// The host terminal: ANSI control sequences on a UTF-8 terminal. Screen operations go to
// standard output when it is a terminal, else to the controlling terminal (/dev/tty), else
// nowhere. HostTerminal() returns the process's one PosixTerminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal.h"

namespace orbendale {

// The SGR sequence that selects a PC text attribute: foreground in bits 0-3 (bit 3 bright),
// background in bits 4-6, blink in bit 7.
std::string AttributeSgr(std::uint8_t attribute);

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool StdoutIsTerminal() override { return stdoutIsTerminal_; }
  bool StdinIsTerminal() override { return stdinIsTerminal_; }
  ScreenSize Size() override;
  void Clear(std::uint8_t attribute) override;
  void Draw(int row, int column, std::string_view text, std::uint8_t attribute) override;
  void ScrollUp(int lastRow, std::uint8_t attribute) override;
  void PlaceCursor(int row, int column) override;
  void WriteOutput(std::string_view bytes) override;
  void AwaitFreshKey() override;
  void Finish() override;

 private:
  void Screen(std::string_view bytes);

  bool stdoutIsTerminal_ = false;
  bool stdinIsTerminal_ = false;
  int screen_ = -1;
  bool ownsScreen_ = false;
  bool drawn_ = false;
};

}  // namespace orbendale
