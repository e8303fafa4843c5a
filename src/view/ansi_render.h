// The panel as text for a colour terminal: UTF-8 shapes and ANSI SGR colour sequences.
#pragma once

#include <string>
#include <string_view>

#include "view/panel.h"

namespace orbendale {

enum class ColourDepth {
  Standard16,  // the terminal's own 16 colours, nearest to the PC's in name
  TrueColour,  // 24-bit colour, the exact VGA palette
};

// The depth a terminal offers, from the value of COLORTERM (empty when unset): 24-bit colour
// for "truecolor" or "24bit".
ColourDepth ColourDepthFor(std::string_view colorterm);

// Every row ends with an attribute reset and CR LF, so no colour runs on past the panel;
// the text ends with a reset. A bulletin that cleared the screen clears the terminal first.
std::string RenderAnsi(const Panel& panel, ColourDepth depth);

}  // namespace orbendale
