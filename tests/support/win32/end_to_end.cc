// Running real programs on Windows (under Wine in the build): the same harness as
// support/posix/end_to_end.cc, through CreateProcessW. Paths are the host layer's: "C:/..." with
// "/" between parts.
#include "support/end_to_end.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/win32/windows_paths.h"

namespace orbendale {

namespace fs = std::filesystem;

std::string WindowsPathOf(const std::string& path) {
  // Wine shows the build machine's root as drive Z:.
  std::string windows = path.starts_with('/') ? "Z:" + path : path;
  // A path already converted comes through unchanged, so callers may pass either form.
  std::replace(windows.begin(), windows.end(), '\\', '/');
  return windows;
}

TempDirectory::TempDirectory() {
  wchar_t base[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) throw std::runtime_error("no temporary directory");
  // Eight characters without a point: the directory's DOS name is its own.
  static unsigned counter = 0;
  // Making the directory is itself the test for a free name, so two processes cannot end up with
  // the same one. A failure of whatever kind moves on to the next serial.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    wchar_t name[16];
    // The mask keeps 24 bits, which fit six hex digits. Process 100 with counter 1 gives 13101, so
    // the name is "ob00332D". The counter is static, so later directories of the same process
    // start from a new serial.
    unsigned serial = (::GetCurrentProcessId() * 131u + ++counter) & 0xFFFFFF;
    swprintf(name, 16, L"ob%06X", serial);
    // GetTempPathW ends its path with a backslash, so the name can follow directly.
    std::wstring candidate = std::wstring(base, length) + name;
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = fs::path(candidate).generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // Windows refuses to delete a file marked read-only, so write permission is given back before
  // the tree is removed.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(WindowsPathOf(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps line ends as given; text mode would turn each LF into CR LF.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(WindowsPathOf(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::wstring Wide(const std::string& path) {
  return fs::path(WindowsPathOf(path)).make_preferred().wstring();
}

namespace {

// Unlike Wide, this leaves slashes alone and adds no drive, so an argument such as "/x" reaches
// the program as written.
std::wstring WideText(const std::string& text) { return fs::path(text).wstring(); }

// One word of a command line, quoted as the C runtime splits it.
std::wstring Quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  // Backslashes are counted and held back, because how many to write depends on the character
  // after them.
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before other characters the run is written as it was.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// The parent's environment with the changes made, as CreateProcessW takes it.
std::wstring ChildEnvironment(const EnvironmentChanges& changes) {
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    // The search starts at 1 because Windows keeps entries such as "=C:=C:\work", whose name,
    // "=C:", itself begins with an equals sign.
    std::string name = fs::path(text.substr(0, text.find(L'=', 1))).string();
    if (!changes.contains(name)) block += text + L'\0';
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : changes) {
    // The parent's entry was already left out above, so a change without a value removes the
    // variable.
    if (value) block += WideText(name + "=" + *value) + L'\0';
  }
  // Each entry ends in a null character, and one more closes the block.
  return block + L'\0';
}

// A file outside the program's directory that takes one of its output streams.
class CaptureFile {
 public:
  CaptureFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, directory);
    ::GetTempFileNameW(directory, L"cap", 0, name);
    path_ = name;
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // GetTempFileNameW has already made the file, so it is opened over the existing one. Read
    // sharing is needed for Bytes to open it while a writer still has it.
    handle_ = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  ~CaptureFile() {
    // The file was opened without delete sharing, so the handle must be closed before the
    // deletion.
    Release();
    ::DeleteFileW(path_.c_str());
  }
  HANDLE handle() const { return handle_; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    // Marking the handle as gone makes a second Release do nothing; RunProcess releases early and
    // the destructor does so again.
    handle_ = INVALID_HANDLE_VALUE;
  }
  std::string Bytes() const {
    std::ifstream in(fs::path(path_), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

// Starts the program with its streams sent to two capture files, waits up to the timeout, then
// reads the files back. Files instead of pipes mean a program with much output never blocks on a
// full buffer while this side only waits. The exit status is set only if the program ends by
// itself in time.
RunResult RunProcess(const std::vector<std::string>& command, const std::string& directory,
                     const EnvironmentChanges& environment, std::chrono::seconds timeout,
                     DWORD creationFlags, bool redirect) {
  std::wstring line;
  for (const std::string& word : command)
    line += (line.empty() ? L"" : L" ") + Quoted(WideText(word));
  std::wstring block = ChildEnvironment(environment);
  CaptureFile output, errors;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Standard input is the null device, so a program that reads it gets end of file instead of
  // waiting.
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without redirection the capture files stay empty, and so does the output in the result.
  if (redirect) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output.handle();
    startup.hStdError = errors.handle();
  }
  PROCESS_INFORMATION process{};
  std::wstring folder = Wide(directory);
  // Handle inheritance must be on for the redirected streams to work. CreateProcessW may write
  // into the command line, hence the modifiable buffer.
  BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT | creationFlags, block.data(),
                                  folder.c_str(), &startup, &process);
  ::CloseHandle(input);
  // The child has its own inherited handles by now, so closing these does not cut off its output.
  output.Release();
  errors.Release();
  RunResult result;
  // Why a run has no exit status, in its errors, so that a failing test says it.
  if (!started) {
    result.errors = "the process did not start: error " + std::to_string(::GetLastError());
    return result;
  }
  auto waitMs = static_cast<DWORD>(std::chrono::milliseconds(timeout).count());
  DWORD waited = ::WaitForSingleObject(process.hProcess, waitMs);
  if (waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.exitStatus = static_cast<int>(code);
  } else {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Read only after the process has ended, by itself or by force, so that the captured bytes are
  // complete.
  result.output = output.Bytes();
  result.errors = errors.Bytes();
  if (waited != WAIT_OBJECT_0)
    result.errors += "[the process was ended: wait result " + std::to_string(waited) + "]";
  return result;
}

RunResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                     const EnvironmentChanges& environment, std::chrono::seconds timeout) {
  return RunProcess(command, directory, environment, timeout, 0, true);
}

RunResult RunOrbendale(const std::string& directory, const EnvironmentChanges& environment) {
  return RunCommand({WindowsPathOf(ORBENDALE_EXE)}, directory, environment);
}

// The order of names is the order of preference. ".exe" is added only to a name without an
// extension.
std::optional<std::string> FindOnPath(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    wchar_t found[MAX_PATH + 1];
    if (::SearchPathW(nullptr, Wide(name).c_str(), L".exe", MAX_PATH + 1, found, nullptr)) {
      return fs::path(found).generic_string();
    }
  }
  return std::nullopt;
}

// The user file prefix must be the second line and the bulletin prefix the third, each ended by CR
// LF.
void WriteConfig(const TempDirectory& dir, const std::string& userFilePrefix,
                 const std::string& bulletinPrefix) {
  dir.Write("DORVEX.CFG", "Board\r\n" + userFilePrefix + "\r\n" + bulletinPrefix + "\r\nend\r\n");
}

std::string FourRecordBulletinPath() {
  return WindowsPathOf(std::string(ORBENDALE_TEST_DATA) + "/view/four_records.bbs");
}

}  // namespace orbendale
