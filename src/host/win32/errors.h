// The one table that turns a Windows error code into the errno the run-time classifies
// refusals by (runtime/files/host_errors.cc); each Windows error takes the errno of its
// nearest meaning.
#pragma once

#include <cstdint>
#include <span>

namespace orbendale {

struct WindowsErrorRow {
  std::uint32_t windowsError;  // ERROR_...
  int error;                   // errno
};

// The errno of a Windows error code; EIO for a code the table does not know.
int ErrnoOfWindowsError(std::uint32_t windowsError);

// The rows, for tests.
std::span<const WindowsErrorRow> WindowsErrorTable();

}  // namespace orbendale
