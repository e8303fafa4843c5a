// Standard output written the way the system's direct console output writes it.
#pragma once

#include <string_view>

#include "host/terminal.h"

namespace orbendale {

// Writes bytes to standard output one character at a time: no colour, no Ctrl-C check.
void WriteDirect(Terminal& terminal, std::string_view bytes);

}  // namespace orbendale
