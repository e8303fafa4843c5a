/*
 * Turns each cell's byte into its shape, row by row; an empty row still yields its LF.
 */
#include "view/text_render.h"

#include "base/code_page_437.h"

namespace orbendale {

std::string RenderText(const Panel& panel) {
  std::string out;
  for (const auto& row : panel.rows) {
    for (const PanelCell& cell : row) out += Cp437Glyph(cell.byte);
    out += '\n';
  }
  return out;
}

}  // namespace orbendale
