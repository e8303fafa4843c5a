// How a replacement ends where the file system lacks something: no unnamed temporary files,
// no flush of a directory. The bulletin is in place all the same, with the mode a new file
// gets there.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "report/run_report.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

// The in-memory host's umask.
constexpr std::uint32_t kUmask = 022;

struct Board {
  Board() {
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 120, 1, 30}));
    fs.SetWorkingDirectory("/bbs");
  }
  // The run's console output: the banner alone when nothing went wrong.
  std::string Run() {
    VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
    RunRecord record;
    EXPECT_EQ(RunReport(fs, terminal, &record), 0);
    EXPECT_FALSE(record.failed) << "error " << (record.errorId & 0xFF);
    EXPECT_EQ(fs.OpenHandles(), 0);
    EXPECT_EQ(fs.TemporaryName(), "");
    return terminal.output;
  }
  VirtualFileSystem fs;
};

const std::string kBannerOnly = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

// Without unnamed files the temporary is made private under its name; the new bulletin then
// gets what any new file gets, 0666 less the umask, not that private mode.
TEST(ReplacementEndsTest, ANewBulletinWithoutUnnamedFilesGetsTheUsualModeNotThePrivateOne) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    Board board;
    if (!unnamed) board.fs.RefuseUnnamed();
    EXPECT_EQ(board.Run(), kBannerOnly);
    FileStatus status;
    ASSERT_EQ(board.fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
    EXPECT_EQ(status.mode, 0666u & ~kUmask);
  }
}

// A directory that cannot be flushed (EINVAL: no such flush there) still holds the renamed
// bulletin: the run says nothing and the new bulletin is in place.
TEST(ReplacementEndsTest, ADirectoryFlushTheFileSystemLacksStillEndsWithTheNewBulletin) {
  Board clean;
  clean.Run();
  const std::string fresh = clean.fs.Contents("/bbs/CALLS.BBS").value_or("<none>");
  for (bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "old bulletin" : "no bulletin");
    Board board;
    if (hadOld) board.fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
    board.fs.Inject({FsOp::SyncDirectory, "", EINVAL});
    EXPECT_EQ(board.Run(), kBannerOnly);
    EXPECT_EQ(board.fs.Calls(FsOp::SyncDirectory), 1);
    EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), fresh);
    EXPECT_EQ(board.fs.Entries("/bbs"),
              (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT", "CALLS.BBS"}));
  }
}

}  // namespace
}  // namespace orbendale
