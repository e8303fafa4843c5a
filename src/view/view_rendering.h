// What the viewer writes for a bulletin, by the form asked for and where it goes.
#pragma once

#include <string>
#include <string_view>

#include "view/ansi_render.h"

namespace orbendale {

enum class ViewMode {
  Terminal,  // colour for a terminal (ANSI sequences)
  Html,      // a standalone web page
  Strip,     // the bulletin's own bytes without colour codes
  Text,      // plain UTF-8 text
};

struct ViewRequest {
  ViewMode mode = ViewMode::Terminal;
  std::string_view title;  // the web page's title: the bulletin's file name
  ColourDepth depth = ColourDepth::Standard16;
  // Where the bytes go shows control sequences, or keeps them as bytes (a file, a pipe):
  // false for a console that shows them as characters (one that refused terminal mode).
  bool takesControlSequences = true;
};

// The rendering. Colour for the terminal is the plain text where the output would show its
// control sequences as characters, so a console without terminal mode still shows the
// bulletin's text.
std::string RenderView(const ViewRequest& request, std::string_view bulletin);

}  // namespace orbendale
