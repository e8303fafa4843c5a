// The screen that a bulletin leaves behind on an 80-column board terminal: rows of coloured
// character cells.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "view/vga_palette.h"

namespace orbendale {

inline constexpr int kPanelWidth = 80;

struct PanelCell {
  unsigned char byte = ' ';  // the code-page-437 byte drawn in the cell
  std::uint8_t attribute = kDefaultAttribute;
};

struct Panel {
  // Rows from the top of the screen, each as long as the text written into it (at most
  // kPanelWidth cells); a row a line end passed over without text is empty.
  std::vector<std::vector<PanelCell>> rows;
  // Whether the bulletin cleared the screen, and in which colours it did so last.
  bool cleared = false;
  std::uint8_t clearAttribute = kDefaultAttribute;
};

// Plays the bulletin onto an empty screen. Text past column 80 continues on the next row; CR
// returns to column 1, LF starts the next row, a tab moves to the next multiple of 8 columns;
// "@CLS@" blanks the screen and starts again at the top; byte 26 ends the bulletin.
Panel BuildPanel(std::string_view bulletin);

}  // namespace orbendale
