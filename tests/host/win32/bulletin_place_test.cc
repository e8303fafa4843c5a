// Where orbendale.exe puts the bulletin on a real Windows file system (under Wine in the
// build), and what stops it: a bulletin in a drive's root goes into that root, and one that
// another program holds open without letting it be replaced stops the run at "Permission
// denied", as the check foretells.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "host/file_system.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "runtime/errors/run_error.h"
#include "support/end_to_end.h"
#include "support/recording_terminal.h"
#include "support/user_file_builder.h"
#include "support/win32/board_runs.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// Entries of C:\ that a run of the name left, the bulletin and its temporary files; each is
// removed when the test ends.
class RootBulletin {
 public:
  explicit RootBulletin(const std::string& stem) : stem_(stem) {}
  ~RootBulletin() {
    for (const std::string& name : Left()) ::DeleteFileW(Wide("C:/" + name).c_str());
  }
  RootBulletin(const RootBulletin&) = delete;
  RootBulletin& operator=(const RootBulletin&) = delete;
  std::string Path() const { return "C:/" + stem_ + ".BBS"; }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(L"C:\\"))) {
      const std::string name = entry.path().filename().string();
      if (name.find(stem_ + ".BBS") != std::string::npos) names.push_back(name);
    }
    return names;
  }

 private:
  std::string stem_;
};

TEST(Win32BulletinPlaceTest, ABulletinInTheDrivesRootIsMadeAndReplacedThere) {
  TempDirectory dir;
  if (!dir.path().starts_with("C:")) GTEST_SKIP() << "the temporary directory is not on C:";
  const std::string stem = "OB" + dir.path().substr(dir.path().size() - 6);
  RootBulletin root(stem);
  ASSERT_TRUE(root.Left().empty()) << "C:\\" << stem << ".BBS is there already";
  WriteConfig(dir, "", "C:\\" + stem);
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  for (const char* old : {"", "old bulletin, longer than nothing"}) {
    SCOPED_TRACE(*old != '\0' ? "replaced" : "made");
    if (*old != '\0') WriteFileBytes(root.Path(), old);
    EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
    EXPECT_NE(ReadFileBytes(root.Path()).find("Average Calls Per User"), std::string::npos);
    EXPECT_EQ(root.Left(), std::vector<std::string>{stem + ".BBS"});
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT"}))
        << "written in the drive's current directory";
  }
}

// Another program reading or writing the bulletin, sharing it for reading and writing but not
// for removal: the bytes could go in, but the old file cannot be replaced, and the run does
// not write in place what it can replace. "Permission denied", not the access error of a
// read-only file or a closed directory.
TEST(Win32BulletinPlaceTest, ABulletinHeldOpenWithoutLeaveToReplaceItStopsAtPermissionDenied) {
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    SCOPED_TRACE(access == GENERIC_READ ? "a reader" : "a writer");
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    dir.Write("CALLS.BBS", "old bulletin");
    HANDLE holder =
        ::CreateFileW(Wide(dir.PathOf("CALLS.BBS")).c_str(), access,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Verdict verdict = CheckIn(dir.path());
    EXPECT_FALSE(verdict.writes);
    EXPECT_EQ(verdict.errorNumber, PermissionDenied) << verdict.step << ": " << verdict.advice;
    const RunRecord run = RunIn(dir.path());
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.errorId & 0xFF, PermissionDenied);
    EXPECT_EQ(StepAddress(verdict.where), StepAddress(run.where)) << verdict.step;
    ::CloseHandle(holder);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  }
}

}  // namespace
}  // namespace orbendale
