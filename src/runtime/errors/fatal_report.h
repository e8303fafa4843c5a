// The report of an error that the run's error trap does not take, on standard output.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/terminal.h"
#include "runtime/errors/run_error.h"

namespace orbendale {

// The unit name every report gives (eight characters).
inline constexpr std::string_view kReportUnitName = "DORVEX20";

// Writes CR LF, the error's message, the line part, "module DORVEX20", " at address " and
// the location as uuuu:pppp in upper-case hexadecimal, CR LF.
void FatalReport(Terminal& terminal, std::uint16_t id, StepLocation where);

}  // namespace orbendale
