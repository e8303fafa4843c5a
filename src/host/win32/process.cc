#include "host/process.h"

#include <algorithm>
#include <string>

#include "host/win32/errors.h"
#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

// A console shows UTF-16; its control sequences need the console's terminal mode, which
// Windows 10 and later have.
int WriteConsoleText(HANDLE console, std::string_view utf8) {
  DWORD mode = 0;
  ::GetConsoleMode(console, &mode);
  ::SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  std::wstring_view rest = text;
  while (!rest.empty()) {
    DWORD put = 0;
    if (!::WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr)) {
      return -ErrnoOfWindowsError(::GetLastError());
    }
    rest.remove_prefix(put);
  }
  return 0;
}

}  // namespace

// Windows hands out file handles of its own, never the numbers of the standard handles, so a
// closed standard handle cannot become one of the run's files.
void OpenClosedStandardHandles() {}

int WriteStandardOutput(std::string_view bytes) {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr) return -EBADF;
  DWORD mode = 0;
  if (::GetConsoleMode(output, &mode)) return bytes.empty() ? 0 : WriteConsoleText(output, bytes);
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
      return -ErrnoOfWindowsError(::GetLastError());
    }
    bytes.remove_prefix(put);
  }
  return 0;
}

std::string ShownPath(const std::string& hostPath) {
  std::string shown = hostPath;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

// A folder's owner does not say whom a task may run as there: its rights come from its ACL.
std::string DirectoryOwnerAccount(const std::string&) { return {}; }

}  // namespace orbendale
