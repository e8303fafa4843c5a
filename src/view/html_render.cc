#include "view/html_render.h"

#include <cstdio>

#include "base/code_page_437.h"
#include "view/vga_palette.h"

namespace orbendale {
namespace {

constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>";

// The line box is the font's own height, which the spans' backgrounds and the block characters
// fill, so blocks and box lines join from row to row.
constexpr std::string_view kStyleHead =
    "</title>\n"
    "<style>\n"
    "body { margin: 0; padding: 16px; background: #000000; }\n"
    ".panel { margin: 0; padding: 0; width: 80ch; white-space: pre; color: #AAAAAA;\n"
    "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", \"Courier New\", monospace;\n"
    "  font-size: 16px; line-height: normal; font-kerning: none; font-variant-ligatures: none; }\n";

std::string HexColour(std::uint8_t colour) {
  const RgbColour& rgb = kVgaPalette[colour];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

char HexDigit(std::uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

void AppendPaletteClasses(std::string& out) {
  for (std::uint8_t colour = 0; colour < kVgaPalette.size(); ++colour) {
    out += ".f";
    out += HexDigit(colour);
    out += " { color: " + HexColour(colour) + "; }\n";
  }
  for (std::uint8_t colour = 0; colour < kVgaPalette.size(); ++colour) {
    out += ".b";
    out += HexDigit(colour);
    out += " { background-color: " + HexColour(colour) + "; }\n";
  }
}

// The entity of a character that markup would take for its own, or nothing.
std::string_view EntityOf(unsigned char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return {};
  }
}

void AppendTitle(std::string& out, std::string_view title) {
  for (const char c : title) {
    std::string_view entity = EntityOf(static_cast<unsigned char>(c));
    if (!entity.empty()) {
      out += entity;
    } else {
      out += c >= ' ' && c <= '~' ? c : '?';
    }
  }
}

void AppendGlyph(std::string& out, unsigned char byte) {
  std::string_view entity = EntityOf(byte);
  out += entity.empty() ? Cp437Glyph(byte) : entity;
}

void AppendRow(std::string& out, const std::vector<PanelCell>& row) {
  std::size_t at = 0;
  while (at < row.size()) {
    const std::uint8_t attribute = row[at].attribute;
    out += "<span class=\"b";
    out += HexDigit(Background(attribute));
    out += " f";
    out += HexDigit(Foreground(attribute));
    out += "\">";
    for (; at < row.size() && row[at].attribute == attribute; ++at) AppendGlyph(out, row[at].byte);
    out += "</span>";
  }
  out += '\n';
}

}  // namespace

std::string RenderHtml(const Panel& panel, std::string_view title) {
  std::string out{kPageHead};
  AppendTitle(out, title);
  out += kStyleHead;
  AppendPaletteClasses(out);
  out += "</style>\n</head>\n<body>\n<pre class=\"panel b";
  out += HexDigit(Background(panel.clearAttribute));
  // A line end straight after the opening tag is dropped by the browser, so that an empty
  // first row still shows.
  out += "\">\n";
  for (const auto& row : panel.rows) AppendRow(out, row);
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace orbendale
