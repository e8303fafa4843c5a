// The panel as a standalone web page: inline style sheet, no scripts, nothing fetched.
#pragma once

#include <string>
#include <string_view>

#include "view/panel.h"

namespace orbendale {

// A monospace grid 80 columns wide in the VGA palette, one element for each run of cells of
// the same colours, every character escaped. The title is shown in the browser's title bar;
// bytes of it that are not printable ASCII become "?".
std::string RenderHtml(const Panel& panel, std::string_view title);

}  // namespace orbendale
