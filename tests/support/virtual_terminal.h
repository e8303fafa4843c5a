// A terminal held in memory: a grid of cells with character and attribute, a cursor, the
// bytes written to standard output and the keys awaited.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal.h"

namespace orbendale {

struct ScreenCell {
  char character = ' ';
  std::uint8_t attribute = 0x07;
};

class VirtualTerminal final : public Terminal {
 public:
  VirtualTerminal(int rows = 25, int columns = 80, bool outputIsTerminal = true);

  bool StdoutIsTerminal() override { return outputIsTerminal; }
  bool StdinIsTerminal() override { return inputIsTerminal; }
  ScreenSize Size() override { return {rows_, columns_}; }
  void Clear(std::uint8_t attribute) override;
  void Draw(int row, int column, std::string_view text, std::uint8_t attribute) override;
  void ScrollUp(int lastRow, std::uint8_t attribute) override;
  void PlaceCursor(int row, int column) override;
  void WriteOutput(std::string_view bytes) override { output += bytes; }
  void AwaitFreshKey() override { ++keysAwaited; }
  void Finish() override { finished = true; }

  const ScreenCell& Cell(int row, int column) const;
  // The characters of a row, trailing blanks kept.
  std::string RowText(int row) const;

  bool outputIsTerminal;
  bool inputIsTerminal = true;
  std::string output;
  int cursorRow = 1;
  int cursorColumn = 1;
  int keysAwaited = 0;
  int drawCalls = 0;
  bool finished = false;

 private:
  int rows_;
  int columns_;
  std::vector<ScreenCell> cells_;
};

}  // namespace orbendale
