// The check's facts in plain words for the sysop, or as one JSON object for monitoring.
#pragma once

#include <string>
#include <string_view>

#include "check/board_check.h"

namespace orbendale {

// Bytes as safe text: printable ASCII as it is, CR, LF and tab as \r, \n and \t, every other
// control byte and every byte above 126 as \xNN. The result is plain ASCII.
std::string SafeBytes(std::string_view bytes);

// The verdict in one line: "a run here writes C:\...\CALLS.BBS (/.../CALLS.BBS)" or
// "a run here stops at error 64 ...".
std::string VerdictLine(const CheckResult& result);

std::string RenderCheckText(const CheckResult& result);
std::string RenderCheckJson(const CheckResult& result);

}  // namespace orbendale
