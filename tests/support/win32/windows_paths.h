// What the Windows tests add to the end-to-end harness (support/end_to_end.h).
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {

// A path of the build machine as the Windows programs see it: "/work/x" is "Z:/work/x" under
// Wine; a Windows path stays as it is, with "/" between its parts.
std::string WindowsPathOf(const std::string& path);
// The same path in UTF-16 with "\\" between its parts, for the wide Windows calls.
std::wstring Wide(const std::string& path);

// RunCommand with the process creation flags given; without redirect the program keeps the
// test's own console and standard handles.
RunResult RunProcess(const std::vector<std::string>& command, const std::string& directory,
                     const EnvironmentChanges& environment, std::chrono::seconds timeout,
                     DWORD creationFlags, bool redirect);

}  // namespace orbendale
