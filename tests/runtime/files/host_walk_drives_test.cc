// The walk on a host with drives of its own, where links name their drive: Windows' symbolic
// links and junctions, as the Win32 host reads them ("D:/Boards"), met by whole runs on the
// in-memory file system (Wine makes no reparse points and gives every file one owner). The
// same rule holds: a link is followed only when its owner is the system's, the running
// user's, or the owner of where it leads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/run_report.h"
#include "support/drive_file_system.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kSystem = 0;       // LocalSystem and the Administrators
constexpr std::uint32_t kBbs = 1000;       // the board's account
constexpr std::uint32_t kStranger = 1001;  // another account of the machine

// Drives C: and D: are /c/ and /d/ of the disk. The task runs as LocalSystem in C:\BBS,
// which bbs owns; C:\Secret is the system's own, D:\Boards bbs's.
class DriveMachine final : public DriveFileSystem {
 public:
  DriveMachine() {
    disk.AddDirectory("/c");
    disk.AddDirectory("/c/BBS");
    disk.SetOwner("/c/BBS", kBbs, kBbs);
    disk.AddDirectory("/c/Secret", 0700);
    disk.AddFile("/c/Secret/TARGET", "the system's file", 0600);
    disk.AddDirectory("/d");
    disk.AddDirectory("/d/Boards");
    disk.SetOwner("/d/Boards", kBbs, kBbs);
    Own("/c/BBS/DORVEX.CFG", "Board\r\n\r\nDATA\\CALLS\r\nend\r\n");
    Own("/c/BBS/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    disk.SetWorkingDirectory("/c/BBS");
  }

  void Own(const std::string& path, const std::string& bytes) {
    disk.AddFile(path, bytes);
    disk.SetOwner(path, kBbs, kBbs);
  }
  void Link(const std::string& path, const std::string& target, std::uint32_t owner) {
    disk.AddSymlink(path, target);
    disk.SetOwner(path, owner, owner);
  }
  // The error that ended the run, 0 when none.
  int Run() {
    VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
    RunRecord record;
    EXPECT_EQ(RunReport(*this, terminal, &record), 0);
    EXPECT_EQ(disk.OpenHandles(), 0);
    return record.failed ? record.errorId & 0xFF : 0;
  }
};

TEST(WalkDrivesTest, LinksThatNameADriveFollowTheRule) {
  const struct {
    const char* what;
    const char* link;    // in the board
    const char* target;  // as the Win32 host reads it
    std::uint32_t owner;
    int error;
    const char* bulletin;  // where the bulletin is written, when it is
  } cases[] = {
      {"bbs's junction into the system's folder", "/c/BBS/DATA", "C:/Secret", kBbs, 75, nullptr},
      {"bbs's junction, drive letter in small", "/c/BBS/DATA", "c:/Secret", kBbs, 75, nullptr},
      {"bbs's relative link up into it", "/c/BBS/DATA", "../Secret", kBbs, 75, nullptr},
      {"another account's junction into bbs's folder", "/c/BBS/DATA", "D:/Boards", kStranger, 75,
       nullptr},
      {"bbs's junction into its own folder on D:", "/c/BBS/DATA", "D:/Boards", kBbs, 0,
       "/d/Boards/CALLS.BBS"},
      {"the system's own junction", "/c/BBS/DATA", "C:/Secret", kSystem, 0, "/c/Secret/CALLS.BBS"},
  };
  for (const auto& c : cases) {
    DriveMachine machine;
    machine.Link(c.link, c.target, c.owner);
    EXPECT_EQ(machine.Run(), c.error) << c.what;
    EXPECT_EQ(machine.disk.Contents("/c/Secret/TARGET").value_or(""), "the system's file")
        << c.what;
    const std::vector<std::string> written = {"/c/Secret/CALLS.BBS", "/d/Boards/CALLS.BBS"};
    for (const std::string& path : written) {
      const bool expected = c.bulletin != nullptr && path == c.bulletin;
      EXPECT_EQ(machine.disk.Contents(path).has_value(), expected) << c.what << ": " << path;
    }
  }
}

// A link to a file of the system's folder, as the bulletin's own name.
TEST(WalkDrivesTest, ALinkOfTheBoardToTheSystemsFileIsNeverWritten) {
  DriveMachine machine;
  machine.Own("/c/BBS/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
  machine.Link("/c/BBS/CALLS.BBS", "C:/Secret/TARGET", kBbs);
  EXPECT_EQ(machine.Run(), 75);
  EXPECT_EQ(machine.disk.Contents("/c/Secret/TARGET").value_or(""), "the system's file");
}

}  // namespace
}  // namespace orbendale
