// orbendale.exe on a real Windows file system and console (under Wine in the build): the
// same bulletin as on Linux, DOS names found whatever their case, and a bulletin that is
// replaced whole or kept whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

// The bulletin the Linux build writes for the worked example (checked there against its
// layout, in tests/e2e/posix/bulletin_end_to_end_test.cc).
std::string LinuxBulletin() {
  return ReadFileBytes(WindowsPathOf(std::string(ORBENDALE_TEST_DATA) + "/worked_example.bbs"));
}

TEST(WindowsEndToEnd, WorkedExampleIsTheLinuxBulletinByteForByte) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  std::string expected = LinuxBulletin();
  ASSERT_EQ(expected.size(), 2867u);
  EXPECT_TRUE(dir.Read("CALLS.BBS") == expected);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(WindowsEndToEnd, MixedCaseNamesAreFoundByTheirDosForm) {
  TempDirectory dir;
  dir.Write("dorvex.cfg", "Board\r\nData\\\r\nCalls\r\nend\r\n");
  dir.MakeDirectory("data");
  dir.Write("data/Users.Dat", UserFileBytes({5, 7, 9, 1200}));
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(dir.Read("Calls.BBS") == LinuxBulletin());
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"Calls.BBS", "data", "data/Users.Dat", "dorvex.cfg"}));
}

TEST(WindowsEndToEnd, DrivesAreTheHostsOwn) {
  TempDirectory dir;
  // An absolute name on the drive of the directory; a drive that does not exist.
  std::string drive = dir.path().substr(0, 2);
  std::string absolute = drive + dir.path().substr(2) + "/OUT";
  for (char& c : absolute) c = c == '/' ? '\\' : c;
  WriteConfig(dir, "", absolute);
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("OUT.BBS") == LinuxBulletin());

  char missing = 0;
  DWORD drives = ::GetLogicalDrives();
  for (char letter = 'Y'; letter >= 'D' && missing == 0; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) missing = letter;
  }
  ASSERT_NE(missing, 0);
  WriteConfig(dir, "", std::string{missing} + ":\\CALLS");
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "OUT.BBS", "USERS.DAT"}));
}

TEST(WindowsEndToEnd, OldBulletinIsReplacedWhole) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  dir.Write("CALLS.BBS", std::string(10000, 'x'));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("CALLS.BBS") == LinuxBulletin());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(WindowsEndToEnd, BulletinHeldOpenByAReaderIsKeptWhole) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  const std::string old(10000, 'x');
  dir.Write("CALLS.BBS", old);
  // A caller's session reading the bulletin, sharing it for reading only.
  HANDLE reader = ::CreateFileW(Wide(dir.PathOf("CALLS.BBS")).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  RunResult run = RunOrbendale(dir.path());
  ::CloseHandle(reader);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_EQ(dir.Read("CALLS.BBS"), old);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(WindowsEndToEnd, ReadOnlyBulletinIsKeptWhole) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  const std::string old(10000, 'x');
  dir.Write("CALLS.BBS", old);
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), old);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  ::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Wine's console host keeps a screen buffer only with a display (the build gives it a
// virtual one); Windows' own always has one.
bool ConsoleNeedsADisplayHere() {
  bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine && ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0;
}

// One row of the screen: its characters, and its attributes as one hexadecimal digit per
// cell ('#' for a cell with a background or blinking).
struct ScreenRow {
  std::string text;
  std::string attributes;
};

ScreenRow ReadRow(HANDLE screen, const SMALL_RECT& window, int row) {
  auto width = static_cast<DWORD>(window.Right - window.Left + 1);
  COORD start{window.Left, static_cast<SHORT>(window.Top + row)};
  std::wstring text(width, L'?');
  std::vector<WORD> attributes(width, 0xFFFF);
  DWORD got = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), width, start, &got);
  ::ReadConsoleOutputAttribute(screen, attributes.data(), width, start, &got);
  ScreenRow read;
  for (wchar_t c : text) read.text += c < 128 ? static_cast<char>(c) : '?';
  for (WORD a : attributes) read.attributes += a < 16 ? "0123456789ABCDEF"[a] : '#';
  return read;
}

TEST(WindowsEndToEnd, BannerColoursAreReadBackFromTheConsoleBuffer) {
  // A console of the test's own, which the program shares: its buffer keeps what was drawn.
  ::FreeConsole();
  if (!::AllocConsole() && ConsoleNeedsADisplayHere()) {
    GTEST_SKIP() << "Wine has no display (the run's Xvfb is missing or did not start), so no "
                    "console can be made";
  }
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info) && ConsoleNeedsADisplayHere()) {
    ::CloseHandle(screen);
    ::FreeConsole();
    GTEST_SKIP() << "Wine has no display (the run's Xvfb is missing or did not start), so its "
                    "console has no screen buffer";
  }
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info)) << "error " << ::GetLastError();
  const SMALL_RECT window = info.srWindow;
  const int width = window.Right - window.Left + 1;
  const int rows = window.Bottom - window.Top + 1;
  ASSERT_GE(width, 40);
  ASSERT_GE(rows, 3);

  // A screen full of old text in white on red, and the console's colours set to white on
  // blue: the run clears in light grey on black whatever was there.
  DWORD done = 0;
  COORD corner{0, 0};
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  ASSERT_TRUE(::FillConsoleOutputCharacterW(screen, L'X', cells, corner, &done));
  ASSERT_TRUE(::FillConsoleOutputAttribute(screen, 0x4F, cells, corner, &done));
  ASSERT_TRUE(::SetConsoleTextAttribute(screen, 0x1F));
  ASSERT_EQ(ReadRow(screen, window, 0).attributes, std::string(width, '#'));

  TempDirectory dir;
  RunResult run = RunProcess({WindowsPathOf(ORBENDALE_EXE)}, dir.path(), {},
                             std::chrono::seconds(60), 0, false);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");  // all of it went to the screen

  auto line = [&](const std::string& text, char colour) {
    std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
    return ScreenRow{text + pad, std::string(text.size(), colour) + std::string(pad.size(), '7')};
  };
  const std::vector<ScreenRow> expected = {
      line("Orbendale v2.0", 'E'),                         // yellow on black
      line("Users-by-calls bulletin for the board", '3'),  // cyan on black
      line("", '7')};                                      // cleared light grey on black
  for (int row = 0; row < rows; ++row) {
    const ScreenRow& want = expected[static_cast<std::size_t>(std::min(row, 2))];
    ScreenRow got = ReadRow(screen, window, row);
    EXPECT_EQ(got.text, want.text) << "row " << row + 1;
    EXPECT_EQ(got.attributes, want.attributes) << "row " << row + 1;
  }
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &after));
  EXPECT_EQ(after.dwCursorPosition.Y, window.Top + 2);  // the start of row 3
  EXPECT_EQ(after.dwCursorPosition.X, window.Left);
  EXPECT_EQ(after.srWindow.Top, window.Top);  // nothing scrolled
  EXPECT_EQ(after.wAttributes, 0x1F);         // the console's colours are given back
  ::CloseHandle(screen);
  ::FreeConsole();
}

}  // namespace
}  // namespace orbendale
