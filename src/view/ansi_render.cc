/*
 * Builds one string from the panel, writing a colour sequence only where a cell's attribute
 * differs from the one before it in the row. AppendSgr makes that sequence, sending foreground and
 * background through AppendRgb or AppendStandard according to the depth. ColourDepthFor matches
 * its text exactly, case included.
 */
#include "view/ansi_render.h"

#include <optional>

#include "base/ansi_colour.h"
#include "base/code_page_437.h"
#include "view/vga_palette.h"

namespace orbendale {
namespace {

const std::string_view kReset = "\x1b[0m";

// Colours 8 to 15 use the bright base with the low three bits: foreground 12 gives 90 +
// kAnsiColour[4].
void AppendStandard(std::string& out, std::uint8_t colour, int normalBase, int brightBase) {
  const int base = colour < 8 ? normalBase : brightBase;
  out += std::to_string(base + kAnsiColour[colour & 7]);
}

void AppendRgb(std::string& out, int selector, std::uint8_t colour) {
  const RgbColour& rgb = kVgaPalette[colour];
  out += std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ";" +
         std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
}

void AppendSgr(std::string& out, std::uint8_t attribute, ColourDepth depth) {
  // The leading 0 resets first, so nothing from an earlier sequence carries over.
  out += "\x1b[0;";
  if (depth == ColourDepth::TrueColour) {
    AppendRgb(out, 38, Foreground(attribute));
    out += ';';
    AppendRgb(out, 48, Background(attribute));
  } else {
    AppendStandard(out, Foreground(attribute), 30, 90);
    out += ';';
    AppendStandard(out, Background(attribute), 40, 100);
  }
  out += 'm';
}

}  // namespace

std::string RenderAnsi(const Panel& panel, ColourDepth depth) {
  std::string out;
  if (panel.cleared) {
    AppendSgr(out, panel.clearAttribute, depth);
    out += "\x1b[H\x1b[2J";
    out += kReset;
  }
  for (const auto& row : panel.rows) {
    // Empty for each row, because the reset ending the previous row dropped its colours.
    std::optional<std::uint8_t> current;
    for (const PanelCell& cell : row) {
      if (current != cell.attribute) {
        AppendSgr(out, cell.attribute, depth);
        current = cell.attribute;
      }
      out += Cp437Glyph(cell.byte);
    }
    out += kReset;
    out += "\r\n";
  }
  out += kReset;
  return out;
}

ColourDepth ColourDepthFor(std::string_view colorterm) {
  return colorterm == "truecolor" || colorterm == "24bit" ? ColourDepth::TrueColour
                                                          : ColourDepth::Standard16;
}

}  // namespace orbendale
