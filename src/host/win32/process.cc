#include "host/process.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "host/win32/errors.h"
#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

HANDLE StandardOutput() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return output == nullptr ? INVALID_HANDLE_VALUE : output;
}

// A console shows control sequences only in its terminal mode, which Windows 10 and later
// have; false where the console refuses it.
bool TakeTerminalMode(HANDLE console) {
  DWORD mode = 0;
  if (!::GetConsoleMode(console, &mode)) return false;
  constexpr DWORD kTerminalMode = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  return (mode & kTerminalMode) == kTerminalMode ||
         ::SetConsoleMode(console, mode | kTerminalMode) != 0;
}

// A console shows UTF-16.
int WriteConsoleText(HANDLE console, std::string_view utf8) {
  TakeTerminalMode(console);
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

bool StandardOutputTakesControlSequences() {
  HANDLE output = StandardOutput();
  DWORD mode = 0;
  // Not a console: a file or a pipe takes the bytes as they are.
  if (output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) return true;
  return TakeTerminalMode(output);
}

int WriteStandardOutput(std::string_view bytes) {
  HANDLE output = StandardOutput();
  if (output == INVALID_HANDLE_VALUE) return -EBADF;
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

std::string TypedHostPath(const std::string& typed) {
  std::string path = typed;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ShownPath(const std::string& hostPath) {
  std::string shown = hostPath;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

// A folder's owner does not say whom a task may run as there: its rights come from its ACL.
std::string DirectoryOwnerAccount(const std::string&) { return {}; }

namespace {

// The processor's generator (RDSEED, else RDRAND) where it has one whose bits vary (some have
// given all ones): the system's own source is in advapi32.dll, whose load under Wine costs a
// tenth of a program's start. Null where there is none.
std::unique_ptr<std::random_device> ProcessorRandom() {
  try {
    auto device = std::make_unique<std::random_device>("hw");
    const std::uint32_t first = (*device)();
    if ((*device)() != first) return device;
  } catch (const std::exception&) {
    // No generator in the processor, or none this library can reach.
  }
  return nullptr;
}

}  // namespace

std::uint32_t UnguessableBits() {
  static const std::unique_ptr<std::random_device> processor = ProcessorRandom();
  if (processor) return (*processor)();
  static std::random_device system;
  return system();
}

}  // namespace orbendale
