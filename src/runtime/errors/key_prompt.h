// The key prompt at the end of a process whose error escaped the trap.
#pragma once

#include "host/terminal.h"

namespace orbendale {

// CR LF, "Hit any key to return to system", a fresh key, CR LF.
void KeyPrompt(Terminal& terminal);

}  // namespace orbendale
