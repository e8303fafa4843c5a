// The sentence of what to change, in the terms of the host it is shown on: Windows' drives,
// its reserved device names, its read-only attribute and its help files; Linux's root
// directory, its permission bits and its manual pages. The boards are in-memory hosts with
// Windows' or POSIX's traits.
#include "check/check_advice.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "check/board_check.h"
#include "check/check_output.h"
#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "support/fake_write_probe.h"
#include "support/shown_paths.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// A board in /bbs with four users, an out/ directory and the given lines 2 and 3, checked on a
// host that reserves device names when asked.
CheckResult CheckBoardWith(const std::string& line2, const std::string& line3, bool windows,
                           bool readOnlyBulletin = false) {
  VirtualFileSystem fs;
  fs.SetTraits(HostTraits{.reservedDeviceNames = windows, .sharingByOpen = windows});
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n" + line2 + "\r\n" + line3 + "\r\nend\r\n");
  fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  fs.AddDirectory("/bbs/out");
  if (readOnlyBulletin) fs.AddFile("/bbs/out/CALLS.BBS", "old", 0444);
  fs.SetUserId(1000);
  fs.SetOwner("/bbs", 1000);
  fs.SetOwner("/bbs/out", 1000);
  fs.SetWorkingDirectory("/bbs");
  FakeWriteProbe probe;
  return CheckBoard(fs, probe);
}

TEST(CheckAdviceTest, EachHostIsToldInItsOwnTerms) {
  struct Case {
    const char* name;
    std::string line2;
    std::string line3;
    bool readOnlyBulletin;
    HostFamily host;
    const char* advice;  // the whole sentence, or its start
  };
  const Case cases[] = {
      {"a bulletin named as a device", "", "PRN", false, HostFamily::Windows,
       "\"PRN\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a bulletin in a folder named as a device", "", "out\\aux\\CALLS", false,
       HostFamily::Windows,
       "\"aux\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a device name with an extension", "", "out\\com1.d\\CALLS", false, HostFamily::Windows,
       "\"com1\" is a device name Windows reserves in every folder: choose another line 3"},
      {"a user file's folder named as a device", "NUL\\", "out\\CALLS", false, HostFamily::Windows,
       "\"NUL\" is a device name Windows reserves in every folder: choose another line 2"},
      {"a drive Windows does not have", "", "Q:\\CALLS", false, HostFamily::Windows,
       "\"Q:\\CALLS.BBS\" names a drive this computer does not have, or a device: use one of "
       "its drives, or no drive"},
      {"a drive Linux does not have", "", "Q:\\CALLS", false, HostFamily::Posix,
       "\"Q:\\CALLS.BBS\" names a drive this host does not have, or a device: use drive C:, "
       "which is the root directory /, or no drive"},
      {"a read-only bulletin on Windows", "", "out\\CALLS", true, HostFamily::Windows,
       "the bulletin /bbs/out/CALLS.BBS has the read-only attribute: clear it (attrib -r "
       "\"/bbs/out/CALLS.BBS\") or remove the file"},
      {"a read-only bulletin on Linux", "", "out\\CALLS", true, HostFamily::Posix,
       "the bulletin /bbs/out/CALLS.BBS is read-only: give it write permission (chmod u+w) or "
       "remove it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool windows = c.host == HostFamily::Windows;
    CheckResult result = CheckBoardWith(c.line2, c.line3, windows, c.readOnlyBulletin);
    ASSERT_TRUE(result.run.failed);
    const std::string advice = AdviceFor(result, c.host);
    // The paths in the form the host of this build shows them.
    EXPECT_EQ(advice, ShownPaths(c.advice, "/bbs/out/CALLS.BBS"));
    const std::string other = AdviceFor(result, windows ? HostFamily::Posix : HostFamily::Windows);
    EXPECT_EQ(other.find(windows ? "Windows" : "chmod"), std::string::npos) << other;
  }
}

TEST(CheckAdviceTest, AnErrorWithoutASentenceOfItsOwnPointsToTheHostsManual) {
  CheckResult result;
  result.run.failed = true;
  result.run.errorId = IllegalFunctionCall;
  result.run.where = {UnitBulletin, 2};
  EXPECT_EQ(AdviceFor(result, HostFamily::Windows),
            "see orbendale-check.txt, in the folder of the programs, for what the error means");
  EXPECT_EQ(AdviceFor(result, HostFamily::Posix),
            "see the manual page orbendale-check(1) for what the error means");
}

// The check's probe as Windows answers for a bulletin that a caller's session holds open
// without sharing it: the run's open and the probe's are refused for sharing, not for rights.
class HeldBulletinProbe final : public WriteProbe {
 public:
  explicit HeldBulletinProbe(int refusal) : refusal_(refusal) {}
  int MayOpen(const std::string& path, FileAccess access) override {
    return access != FileAccess::Read && path.ends_with("CALLS.BBS") ? -refusal_ : 0;
  }
  int MayChangeDirectory(const std::string&) override { return 0; }
  FileStatus NewFileStatus(std::uint32_t requestedMode) override {
    return fake_.NewFileStatus(requestedMode);
  }

 private:
  int refusal_;
  FakeWriteProbe fake_;
};

TEST(CheckAdviceTest, ABulletinHeldByAnotherProgramIsNotTheUsersRights) {
  struct Case {
    const char* name;
    int refusal;
    const char* fact;
  };
  const Case cases[] = {
      {"held open without sharing", EBUSY,
       "another program holds it open or locked, so no one may write it now"},
      {"denied to this user", EACCES, "this user may not write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualFileSystem fs;
    fs.SetTraits(HostTraits{.reservedDeviceNames = true, .sharingByOpen = true});
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7}));
    fs.AddFile("/bbs/CALLS.BBS", "old");
    fs.Inject(Fault{.op = FsOp::Open, .path = "/bbs/CALLS.BBS", .error = c.refusal});
    fs.SetWorkingDirectory("/bbs");
    HeldBulletinProbe probe(c.refusal);
    const std::string text = RenderCheckText(CheckBoard(fs, probe));
    EXPECT_NE(text.find("link(s); " + std::string(c.fact) + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace orbendale
