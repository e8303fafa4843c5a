// A terminal that keeps, in order, every write to standard output as its own call and every
// key awaited, for checking what an error report writes and how.
#pragma once

#include <string>
#include <vector>

#include "host/terminal.h"

namespace orbendale {

class RecordingTerminal final : public Terminal {
 public:
  bool StdoutIsTerminal() override { return stdoutIsTerminal; }
  bool StdinIsTerminal() override { return stdinIsTerminal; }
  ScreenSize Size() override { return {}; }
  void Clear(std::uint8_t) override {}
  void Draw(int, int, std::string_view, std::uint8_t) override {}
  void ScrollUp(int, std::uint8_t) override {}
  void PlaceCursor(int, int) override {}
  void WriteOutput(std::string_view bytes) override {
    writes.emplace_back(bytes);
    transcript += bytes;
  }
  void AwaitFreshKey() override { transcript += kKeyMark; }
  void Finish() override { ++finishCalls; }

  // Stands in the transcript where a key was awaited.
  static constexpr const char* kKeyMark = "<key>";

  bool stdoutIsTerminal = true;
  bool stdinIsTerminal = true;
  std::vector<std::string> writes;
  std::string transcript;
  int finishCalls = 0;
};

}  // namespace orbendale
