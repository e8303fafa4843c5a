// The nightly task's command (README, "Windows") on a console, as the Task Scheduler gives a
// console program one even when nobody sees it: with standard input from NUL, a run whose
// error escapes the trap reports it and ends; without, it waits at the key prompt. The run is
// orbendale.exe on a disk that fails the end step's close (failing_close_main.cc).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/end_to_end.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

const std::wstring kPrompt = L"Hit any key to return to system";
const std::wstring kReport = L"Device I/O error in line No line number in module DORVEX20";

// The screen's text for a failure message, trailing blanks of each row kept.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
  return narrow;
}

std::wstring Backslashed(const std::string& path) {
  return fs::path(WindowsPathOf(path)).make_preferred().wstring();
}

// Everything on the console's screen buffer, row after row.
std::wstring ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return {};
  auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD got = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &got);
  text.resize(got);
  return text;
}

// A console of the test's own, which cmd and the run share, as a task's console program
// has one; null when Wine has none to give (no display).
class Console {
 public:
  Console() {
    ::FreeConsole();
    if (!::AllocConsole()) return;
    screen_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    keys_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen_, &info)) Close();
  }
  ~Console() {
    Close();
    ::FreeConsole();
  }
  bool usable() const { return screen_ != INVALID_HANDLE_VALUE; }
  std::wstring Text() const { return ScreenText(screen_); }
  // A key pressed and let go, as a sysop at the console would.
  void PressKey() const {
    INPUT_RECORD key[2]{};
    for (int i = 0; i < 2; ++i) {
      key[i].EventType = KEY_EVENT;
      key[i].Event.KeyEvent.bKeyDown = i == 0;
      key[i].Event.KeyEvent.wRepeatCount = 1;
      key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
      key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    DWORD written = 0;
    ::WriteConsoleInputW(keys_, key, 2, &written);
  }

 private:
  void Close() {
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
    if (keys_ != INVALID_HANDLE_VALUE) ::CloseHandle(keys_);
    screen_ = keys_ = INVALID_HANDLE_VALUE;
  }
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE keys_ = INVALID_HANDLE_VALUE;
};

// The task's command, started on the console with the console's handles, as the Task
// Scheduler starts its action: nothing redirected but what the command line redirects.
class TaskRun {
 public:
  explicit TaskRun(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process_);
  }
  ~TaskRun() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 1);
      ::WaitForSingleObject(process_.hProcess, INFINITE);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }
  // True when the command ended within the bound.
  bool Ends(DWORD boundMs) const { return ::WaitForSingleObject(process_.hProcess, boundMs) == 0; }
  DWORD ExitCode() const {
    DWORD code = 1;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // Waits, within the bound, until the console shows the text while the command runs.
  bool Shows(const Console& console, const std::wstring& text, DWORD boundMs) const {
    for (DWORD waited = 0; waited <= boundMs; waited += 50) {
      if (console.Text().find(text) != std::wstring::npos) return true;
      if (Ends(50)) return console.Text().find(text) != std::wstring::npos;
    }
    return false;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

constexpr DWORD kBoundMs = 60000;

// A board whose run stops with DORVEX.CFG open (three lines), and the failing program as
// orbendale.exe in a folder with blanks in its name, as a zip unpacked under such a name.
struct TaskBoard {
  TaskBoard() {
    dir.MakeDirectory("BBS");
    dir.Write("BBS/DORVEX.CFG", "Board\r\n\r\nCALLS\r\n");
    dir.MakeDirectory("Orbendale kit");
    program = Backslashed(dir.PathOf("Orbendale kit/orbendale.exe"));
    copied = ::CopyFileW(Backslashed(ORBENDALE_FAILING_CLOSE_EXE).c_str(), program.c_str(), TRUE);
    board = Backslashed(dir.PathOf("BBS"));
  }
  TempDirectory dir;
  std::wstring program;
  std::wstring board;
  bool copied = false;
};

// The task's command line: cmd /c "cd /d "BOARD" && "PROGRAM" <NUL" (or without the
// redirection).
std::wstring TaskCommand(const TaskBoard& task, bool inputFromNul) {
  return L"cmd /c \"cd /d \"" + task.board + L"\" && \"" + task.program + L"\"" +
         (inputFromNul ? L" <NUL\"" : L"\"");
}

// Each test: the console, the board and the program in place.
class TaskCommandEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!console.usable()) GTEST_SKIP() << "Wine has no display here, so no console can be made";
    ASSERT_TRUE(task.copied) << ::GetLastError();
  }
  Console console;
  TaskBoard task;
};

TEST_F(TaskCommandEndToEnd, WithInputFromNulAFailedEndStepIsReportedAndTheTaskEnds) {
  TaskRun run(TaskCommand(task, true));
  ASSERT_TRUE(run.started()) << ::GetLastError();
  ASSERT_TRUE(run.Ends(kBoundMs)) << "the task waits: the console shows\n"
                                  << Narrow(console.Text());
  EXPECT_EQ(run.ExitCode(), 0u);
  const std::wstring screen = console.Text();
  EXPECT_NE(screen.find(kReport), std::wstring::npos) << Narrow(screen);
  EXPECT_EQ(screen.find(kPrompt), std::wstring::npos);
}

// The same command without the redirection waits for a key: the console is one the prompt
// takes, so it is the redirection that ends the task above.
TEST_F(TaskCommandEndToEnd, WithoutTheRedirectionTheRunWaitsForAKey) {
  TaskRun run(TaskCommand(task, false));
  ASSERT_TRUE(run.started()) << ::GetLastError();
  ASSERT_TRUE(run.Shows(console, kPrompt, kBoundMs)) << Narrow(console.Text());
  EXPECT_FALSE(run.Ends(0)) << "the prompt did not wait";
  // A key typed before the prompt takes keys is discarded: keys until the run ends.
  bool ended = false;
  for (DWORD waited = 0; !ended && waited <= kBoundMs; waited += 100) {
    console.PressKey();
    ended = run.Ends(100);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.ExitCode(), 0u);
}

}  // namespace
}  // namespace orbendale
