// orbendale.exe against what Windows itself does with a name (under Wine in the build): device
// names never reach a device, a short name or a letter the host folds reaches the entry the
// run replaces, a board that holds its user file open still gets its bulletin, and the
// bulletin keeps its DOS attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

std::string LinuxBulletin() {
  return ReadFileBytes(WindowsPathOf(std::string(ORBENDALE_TEST_DATA) + "/worked_example.bbs"));
}

// The bytes of a file named in UTF-16: names above 127 are not the test's narrow code page.
std::string ReadWide(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWide(const std::wstring& path, const std::string& bytes) {
  std::ofstream(fs::path(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::size_t EntryCount(const TempDirectory& dir) {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(fs::path(Wide(dir.path())));
       it != fs::recursive_directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// The board of the worked example with a bulletin prefix of its own.
void WriteBoard(const TempDirectory& dir, const std::string& userFilePrefix,
                const std::string& bulletinPrefix) {
  WriteConfig(dir, userFilePrefix, bulletinPrefix);
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
}

// Under Wine the build makes COM9 a plain file (cmake/windows.cmake), where whatever reaches
// the device shows. Its path once a probe written to COM9 arrived there (emptied again); empty
// where COM9 is something else.
std::string SerialStandIn() {
  const std::string standIn = WindowsPathOf(ORBENDALE_SERIAL_STAND_IN);
  WriteFileBytes(standIn, "");
  HANDLE port = ::CreateFileW(L"\\\\.\\COM9", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return {};
  DWORD put = 0;
  ::WriteFile(port, "probe", 5, &put, nullptr);
  ::CloseHandle(port);
  bool reached = ReadFileBytes(standIn) == "probe";
  WriteFileBytes(standIn, "");
  return reached ? standIn : std::string();
}

// Each is "Device unavailable": the run ends at once, before anything is opened or made, and
// never waits on a device.
TEST(WindowsNames, DeviceNamesInEitherLineReachNoDevice) {
  const std::string standIn = SerialStandIn();
  const char* const bulletins[] = {"COM1",   "COM9", "com9.txt", "AUX",    "CON",
                                   "NUL",    "PRN",  "LPT1",     "COM3",   "CONOUT$",
                                   "CONIN$", "NUL ", "SUB\\CON", "nul.txt"};
  for (const char* name : bulletins) {
    TempDirectory dir;
    WriteBoard(dir, "", name);
    dir.MakeDirectory("SUB");
    RunResult run = RunOrbendale(dir.path());
    EXPECT_EQ(run.exitStatus, 0) << name;
    EXPECT_EQ(run.output, kBanner) << name;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "SUB", "USERS.DAT"})) << name;
  }
  const char* const userFiles[] = {"NUL\\", "CON\\", "COM9\\", "SUB\\AUX\\", "LPT2.DAT\\"};
  for (const char* prefix : userFiles) {
    TempDirectory dir;
    WriteBoard(dir, prefix, "CALLS");
    dir.MakeDirectory("SUB");
    RunResult run = RunOrbendale(dir.path());
    EXPECT_EQ(run.exitStatus, 0) << prefix;
    EXPECT_EQ(run.output, kBanner) << prefix;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "SUB", "USERS.DAT"})) << prefix;
  }
  if (standIn.empty()) GTEST_SKIP() << "COM9 is no plain file here: what reached it is unseen";
  EXPECT_EQ(ReadFileBytes(standIn), "");
}

// The board software holds USERS.DAT open while the run reads it.
TEST(WindowsNames, AUserFileTheBoardHoldsOpenStillGivesTheBulletin) {
  const struct {
    const char* holder;
    DWORD access;
    DWORD share;
    bool locksFirstRecord;
    bool bulletin;
  } cases[] = {
      {"a writer sharing reading and writing", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, false, true},
      {"a writer sharing everything", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, true},
      {"a reader denying writes", GENERIC_READ, FILE_SHARE_READ, false, true},
      // Record locks decide: a locked record is Permission denied.
      {"a writer locking the first record", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
      // Reading alone is refused: Permission denied.
      {"a writer sharing nothing", GENERIC_READ | GENERIC_WRITE, 0, false, false},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    WriteBoard(dir, "", "CALLS");
    const std::string users = dir.Read("USERS.DAT");
    HANDLE holder = ::CreateFileW(Wide(dir.PathOf("USERS.DAT")).c_str(), c.access, c.share, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.holder;
    OVERLAPPED first{};
    if (c.locksFirstRecord) {
      ASSERT_TRUE(::LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1024,
                               0, &first));
    }
    RunResult run = RunOrbendale(dir.path());
    if (c.locksFirstRecord) ::UnlockFileEx(holder, 0, 1024, 0, &first);
    ::CloseHandle(holder);
    EXPECT_EQ(run.exitStatus, 0) << c.holder << ": " << run.errors;
    EXPECT_EQ(run.output, kBanner) << c.holder;
    if (c.bulletin) {
      EXPECT_TRUE(dir.Exists("CALLS.BBS") && dir.Read("CALLS.BBS") == LinuxBulletin()) << c.holder;
    } else {
      EXPECT_FALSE(dir.Exists("CALLS.BBS")) << c.holder;
    }
    EXPECT_TRUE(dir.Read("USERS.DAT") == users) << c.holder;
  }
}

// The DOS part of a long-named entry: Windows' short name, when the volume gives one.
std::string ShortNameOf(const std::string& path) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = ::GetShortPathNameW(Wide(path).c_str(), buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  std::string name = fs::path(std::wstring(buffer, length)).filename().string();
  return name == fs::path(path).filename().string() ? std::string() : name;
}

TEST(WindowsNames, AShortNameReachesItsLongNamedEntry) {
  TempDirectory dir;
  WriteBoard(dir, "", "");
  dir.Write("Weekly bulletin.BBS", "old weekly");
  dir.MakeDirectory("LongDirectoryName");
  dir.Write("LongDirectoryName/CALLS.BBS", "old calls");
  const std::string file = ShortNameOf(dir.PathOf("Weekly bulletin.BBS"));
  const std::string directory = ShortNameOf(dir.PathOf("LongDirectoryName"));
  if (file.empty() || directory.empty()) {
    GTEST_SKIP() << "this volume gives its entries no short names";
  }
  ASSERT_TRUE(file.ends_with(".BBS")) << file;

  WriteConfig(dir, "", file.substr(0, file.size() - 4));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("Weekly bulletin.BBS") == LinuxBulletin()) << file;

  WriteConfig(dir, "", directory + "\\CALLS");
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("LongDirectoryName/CALLS.BBS") == LinuxBulletin()) << directory;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "LongDirectoryName",
                                                  "LongDirectoryName/CALLS.BBS", "USERS.DAT",
                                                  "Weekly bulletin.BBS"}));
}

TEST(WindowsNames, ALetterAbove127TheHostFoldsReachesTheEntryItFolds) {
  TempDirectory dir;
  WriteBoard(dir, "",
             "\x80"
             "ALLS");  // capital C cedilla in code page 437
  const std::wstring small = Wide(dir.path()) + L"\\\u00E7ALLS.BBS";
  const std::wstring capital = Wide(dir.path()) + L"\\\u00C7ALLS.BBS";
  WriteWide(small, "old");
  HANDLE probe = ::CreateFileW(capital.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this volume does not fold C cedilla";
  ::CloseHandle(probe);
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(ReadWide(small) == LinuxBulletin());
  EXPECT_EQ(EntryCount(dir), 3u);  // DORVEX.CFG, USERS.DAT and the one bulletin
}

TEST(WindowsNames, HiddenSystemAndArchiveAttributesAreKept) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  TempDirectory dir;
  WriteBoard(dir, "", "CALLS");
  dir.Write("CALLS.BBS", std::string(10000, 'x'));
  const std::wstring bulletin = Wide(dir.PathOf("CALLS.BBS"));
  ASSERT_TRUE(::SetFileAttributesW(bulletin.c_str(), kKept));
  // What the volume keeps of them (Wine keeps "hidden" only for names with a leading point).
  DWORD before = ::GetFileAttributesW(bulletin.c_str()) & kKept;
  ASSERT_NE(before & FILE_ATTRIBUTE_SYSTEM, 0u);
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(dir.Read("CALLS.BBS") == LinuxBulletin());
  EXPECT_EQ(::GetFileAttributesW(bulletin.c_str()) & kKept, before);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  ::SetFileAttributesW(bulletin.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace orbendale
