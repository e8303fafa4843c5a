// The run driver: banner, the five phases in order, and the error trap that sends any
// failure straight to the end of the run.
#pragma once

#include <cstdint>

#include "host/file_system.h"
#include "host/terminal.h"
#include "services/errors/error_state.h"

namespace orbendale {

inline constexpr const char kTitleLine[] = "Orbendale v2.0";
inline constexpr const char kAttributionLine[] = "Users-by-calls bulletin for the board";

// Arms the trap: from here on an ordinary error ends the run at its end step.
void SetErrorTrap(ErrorState& errors);

// Runs the whole report on the given host; returns the process exit status, always 0.
int RunReport(FileSystem& fileSystem, Terminal& terminal);

}  // namespace orbendale
