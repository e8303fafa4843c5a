// orbendale.exe on a real Windows file system and console (under Wine in the build): the
// same bulletin as on Linux, DOS names found whatever their case, and a bulletin that is
// replaced whole or kept whole.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"
#include "windows/windows_paths.h"

namespace orbendale {
namespace {

const std::string kBanner = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

std::wstring Wide(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
  return wide;
}

// The bulletin the Linux build writes for the worked example (checked there against its
// layout, in tests/e2e/bulletin_end_to_end_test.cc).
std::string LinuxBulletin() {
  return ReadFileBytes(WindowsPathOf(std::string(ORBENDALE_TEST_DATA) + "/worked_example.bbs"));
}

// The board of the worked example: four users with 5, 7, 9 and 1200 calls.
void WriteWorkedExample(const TempDirectory& dir) {
  WriteConfig(dir, "", "CALLS");
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
}

TEST(WindowsEndToEnd, WorkedExampleIsTheLinuxBulletinByteForByte) {
  TempDirectory dir;
  WriteWorkedExample(dir);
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
  WriteWorkedExample(dir);
  dir.Write("CALLS.BBS", std::string(10000, 'x'));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("CALLS.BBS") == LinuxBulletin());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(WindowsEndToEnd, BulletinHeldOpenByAReaderIsKeptWhole) {
  TempDirectory dir;
  WriteWorkedExample(dir);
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
  WriteWorkedExample(dir);
  const std::string old(10000, 'x');
  dir.Write("CALLS.BBS", old);
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), old);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  ::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsEndToEnd, BannerColoursAreReadBackFromTheConsoleBuffer) {
  // A console of the test's own, which the program shares: its buffer keeps what was drawn.
  ::FreeConsole();
  if (!::AllocConsole()) GTEST_SKIP() << "no console can be made here";
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) {
    ::CloseHandle(screen);
    ::FreeConsole();
    GTEST_SKIP() << "the console has no screen buffer to read back (Wine without a display)";
  }
  TempDirectory dir;
  RunResult run = RunProcess({WindowsPathOf(ORBENDALE_EXE)}, dir.path(), {},
                             std::chrono::seconds(60), 0, false);
  EXPECT_EQ(run.exitStatus, 0);
  auto attributeAt = [&](int row, int column) {
    WORD attribute = 0xFFFF;
    DWORD got = 0;
    COORD cell{static_cast<SHORT>(info.srWindow.Left + column),
               static_cast<SHORT>(info.srWindow.Top + row)};
    ::ReadConsoleOutputAttribute(screen, &attribute, 1, cell, &got);
    return attribute;
  };
  auto textAt = [&](int row, int length) {
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    DWORD got = 0;
    COORD cell{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row)};
    ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(length), cell, &got);
    return std::string(text.begin(), text.end());
  };
  EXPECT_EQ(textAt(0, 14), "Orbendale v2.0");
  EXPECT_EQ(attributeAt(0, 0), 14);  // yellow on black
  EXPECT_EQ(attributeAt(0, 13), 14);
  EXPECT_EQ(textAt(1, 14), "Users-by-calls");
  EXPECT_EQ(attributeAt(1, 0), 3);  // cyan on black
  EXPECT_EQ(attributeAt(2, 0), 7);  // the rest cleared light grey on black
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &after));
  EXPECT_EQ(after.dwCursorPosition.Y, info.srWindow.Top + 2);  // the start of row 3
  EXPECT_EQ(after.dwCursorPosition.X, info.srWindow.Left);
  ::CloseHandle(screen);
  ::FreeConsole();
}

}  // namespace
}  // namespace orbendale
