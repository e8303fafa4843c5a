// Where the walk arrives for a run that is not root's, when the host will not say, and through a
// link that climbs with "..": on the in-memory host, every owner and refusal set exactly.
#include <gtest/gtest.h>

#include <string>

#include "check/board_check.h"
#include "host/process.h"
#include "report/run_report.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/dos_name.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/host_walk.h"
#include "support/error_capture.h"
#include "support/fake_write_probe.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kBbs = 1000;        // the board's account, which owns /bbs
constexpr std::uint32_t kThird = 2000;      // another account, which owns /srv/third
constexpr std::uint32_t kStranger = 65534;  // a user without rights here

// The board bbs owns, and a directory of a third user open to all.
struct Board {
  explicit Board(const std::string& bulletinPrefix = "CALLS") {
    fs.AddDirectory("/bbs");
    fs.SetOwner("/bbs", kBbs, kBbs);
    Own("/bbs/DORVEX.CFG", "Board\r\n\r\n" + bulletinPrefix + "\r\nend\r\n");
    Own("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 120, 1, 30}));
    fs.AddDirectory("/srv/third", 0777);
    fs.SetOwner("/srv/third", kThird, kThird);
    fs.SetWorkingDirectory("/bbs");
  }
  void Own(const std::string& path, const std::string& bytes) {
    fs.AddFile(path, bytes);
    fs.SetOwner(path, kBbs, kBbs);
  }
  void Link(const std::string& path, const std::string& target, std::uint32_t owner) {
    fs.AddSymlink(path, target);
    fs.SetOwner(path, owner, owner);
  }
  // The error that ended the run (0: none); the run itself ends with status 0.
  int Run() {
    VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
    RunRecord record;
    EXPECT_EQ(RunReport(fs, terminal, &record), 0);
    EXPECT_EQ(fs.OpenHandles(), 0);
    return record.failed ? record.errorId & 0xFF : 0;
  }
  DosPath Name(const std::string& name) {
    return NormaliseDosName(name, ReadCurrentDosDirectory(fs));
  }

  VirtualFileSystem fs;
};

std::string PlainBulletin() {
  Board board;
  EXPECT_EQ(board.Run(), 0);
  return board.fs.Contents("/bbs/CALLS.BBS").value_or("<none>");
}

// Root's links are trusted whoever runs: a run as bbs follows them, into a third user's
// directory too, where the same link of a stranger is refused.
TEST(WalkReachTest, AnOrdinaryUsersRunFollowsRootsLinksIntoAThirdUsersDirectory) {
  const std::string fresh = PlainBulletin();
  const struct {
    const char* what;
    const char* bulletinPrefix;
    const char* link;
    const char* target;
  } cases[] = {
      {"a link to a file", "CALLS", "/bbs/CALLS.BBS", "/srv/third/CALLS.BBS"},
      {"a link to the directory", "OUT\\CALLS", "/bbs/OUT", "/srv/third"},
  };
  for (const auto& c : cases) {
    for (std::uint32_t linkOwner : {0u, kStranger}) {
      SCOPED_TRACE(std::string(c.what) + (linkOwner == 0 ? ", root's" : ", a stranger's"));
      Board board(c.bulletinPrefix);
      board.fs.AddFile("/srv/third/CALLS.BBS", "old", 0666);
      board.fs.SetOwner("/srv/third/CALLS.BBS", kThird, kThird);
      board.Link(c.link, c.target, linkOwner);
      board.fs.SetUserId(kBbs);
      if (linkOwner == 0) {
        EXPECT_EQ(board.Run(), 0);
        EXPECT_EQ(board.fs.Contents("/srv/third/CALLS.BBS"), fresh);
      } else {
        EXPECT_EQ(board.Run(), PathFileAccessError);
        EXPECT_EQ(board.fs.Contents("/srv/third/CALLS.BBS"), "old");
      }
    }
  }
}

// A link's target whose last entry the host will not tell about (EACCES, not ENOENT) may
// be there: the run stops with that refusal and makes nothing under the name.
TEST(WalkReachTest, ALinkTargetTheHostWillNotTellAboutIsNeverCreated) {
  for (const char* target : {"/srv/third/CALLS.BBS", "../srv/third/CALLS.BBS"}) {
    SCOPED_TRACE(target);
    Board board;
    board.Link("/bbs/CALLS.BBS", target, 0);
    // Only the walk's look at the entry is refused: any later question would be answered.
    const Fault refused{
        .op = FsOp::PathStatus, .path = "/srv/third/CALLS.BBS", .error = EACCES, .count = 1};
    board.fs.Inject(refused);
    EXPECT_EQ(board.Run(), ErrorForHostRefusal(HostStep::OpenOutput, EACCES));
    EXPECT_TRUE(board.fs.Entries("/srv/third").empty());
    board.fs.Inject(refused);
    FileChannels channels(board.fs);
    EXPECT_EQ(ErrorOf([&] { channels.OpenForReplacement(1, "CALLS.BBS"); }),
              ErrorForHostRefusal(HostStep::OpenOutput, EACCES));
    EXPECT_TRUE(board.fs.Entries("/srv/third").empty());
  }
}

// A link "../CALLS.BBS" in /bbs/OUT reaches /bbs/CALLS.BBS in the directory "/bbs/": the
// parent's path keeps its separator, in the walk, in the run's refusal and in the check.
TEST(WalkReachTest, ALinkUpWithDotDotNamesTheParentsPathWithItsSeparator) {
  Board board("OUT\\CALLS");
  board.fs.AddDirectory("/bbs/OUT");
  board.fs.SetOwner("/bbs/OUT", kBbs, kBbs);
  board.Own("/bbs/CALLS.BBS", "old");
  board.Link("/bbs/OUT/CALLS.BBS", "../CALLS.BBS", kBbs);

  WalkedEntry walked = WalkDosPath(board.fs, board.Name("OUT\\CALLS.BBS"), HostStep::OpenOutput);
  EXPECT_EQ(walked.HostPath(), "/bbs/CALLS.BBS");
  EXPECT_EQ(walked.directoryPath, "/bbs/");
  EXPECT_TRUE(walked.exists);
  walked.directory.Close();

  FakeWriteProbe probe;
  CheckResult result = CheckBoard(board.fs, probe);
  // Shown as the host's own users write paths.
  EXPECT_EQ(result.bulletin.hostPath, ShownPath("/bbs/CALLS.BBS"));
  EXPECT_EQ(result.bulletin.directory, ShownPath("/bbs/"));
  EXPECT_EQ(result.writtenHostPath, ShownPath("/bbs/CALLS.BBS"));

  // A second name of a stranger's file there is refused, under that path.
  board.fs.RemoveEntry("/bbs/CALLS.BBS");
  board.fs.AddFile("/srv/third/STRANGER", "a stranger's", 0666);
  board.fs.SetOwner("/srv/third/STRANGER", kStranger, kStranger);
  board.fs.AddHardLink("/srv/third/STRANGER", "/bbs/CALLS.BBS");
  FileChannels channels(board.fs);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReplacement(1, "OUT\\CALLS.BBS"); }),
            PathFileAccessError);
  EXPECT_EQ(channels.LastRefusal().reason, WalkRefusal::InPlaceOwner);
  EXPECT_EQ(channels.LastRefusal().hostPath, "/bbs/CALLS.BBS");
}

}  // namespace
}  // namespace orbendale
