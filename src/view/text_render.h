// The panel as plain UTF-8 text without colours.
#pragma once

#include <string>

#include "view/panel.h"

namespace orbendale {

// One line for each row, its cells as their code-page-437 shapes, ending in LF.
std::string RenderText(const Panel& panel);

}  // namespace orbendale
