// The bulletin under faults of the disk, through the in-memory file system: a failure while
// the new bulletin is written never leaves callers a broken one.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "report/run_report.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

const std::string kOldBulletin(10000, 'o');

// A board in memory: configuration and user file in /bbs, the working directory.
struct Board {
  Board() {
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 120, 1, 30}));
    fs.SetWorkingDirectory("/bbs");
  }

  void Run() {
    VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
    EXPECT_EQ(RunReport(fs, terminal), 0);
    EXPECT_EQ(terminal.output, "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n");
    EXPECT_EQ(fs.OpenHandles(), 0);
  }

  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    fs.ReadDirectory("/bbs", &names);
    std::sort(names.begin(), names.end());
    return names;
  }

  VirtualFileSystem fs;
};

TEST(BulletinFaultTest, WrittenInSixBlocksThenRenamed) {
  Board board;
  VirtualFileSystem& fs = board.fs;
  fs.AddFile("/bbs/CALLS.BBS", kOldBulletin);
  board.Run();
  EXPECT_EQ(fs.WriteSizes(), (std::vector<std::size_t>{512, 512, 512, 512, 512, 305}));
  EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS")->size(), 2865u);
  EXPECT_EQ(fs.Calls(FsOp::Sync), 1);
  EXPECT_EQ(fs.Calls(FsOp::SyncDirectory), 1);
  EXPECT_EQ(board.Entries(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(BulletinFaultTest, FailureWhileWritingLeavesTheOldBulletinAndNoTemporary) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"short write", {.op = FsOp::Write, .skip = 2, .count = 1, .acceptBytes = 100}},
      {"failed write", {.op = FsOp::Write, .error = EIO, .skip = 2, .count = 1}},
      {"disk full", {.op = FsOp::Write, .error = ENOSPC, .skip = 3}},
      {"last block", {.op = FsOp::Write, .error = EIO, .skip = 5}},
      {"flush", {.op = FsOp::Sync, .error = EIO}},
      {"rename", {.op = FsOp::Rename, .error = EIO}},
      {"close", {.op = FsOp::Close, .path = "/bbs/(unnamed)", .error = EIO}},
  };
  for (bool hadOld : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hadOld ? ", old bulletin" : ", no bulletin"));
      Board board;
      if (hadOld) board.fs.AddFile("/bbs/CALLS.BBS", kOldBulletin);
      board.fs.Inject(c.fault);
      board.Run();
      if (hadOld) {
        EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), kOldBulletin);
        EXPECT_EQ(board.Entries(),
                  (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
      } else {
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT"}));
      }
    }
  }
}

TEST(BulletinFaultTest, DirectoryWithoutRoomForATemporaryIsWrittenInPlace) {
  Board board;
  VirtualFileSystem& fs = board.fs;
  fs.AddFile("/bbs/CALLS.BBS", kOldBulletin);
  fs.Inject({.op = FsOp::OpenUnnamed, .path = "/bbs", .error = EACCES});
  board.Run();
  EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS")->size(), 2865u);
  EXPECT_EQ(fs.Calls(FsOp::Rename), 0);
}

// Every I/O call of a clean run fails in turn, once or from there on, with each of three
// errors, as SQLite tests its I/O errors: the run always ends with status 0 and no handle
// open, the bulletin is the old one or the new one, byte for byte, and nothing else is left.
TEST(BulletinFaultTest, EveryCallOfARunFailsInTurn) {
  for (bool hadOld : {true, false}) {
    Board clean;
    if (hadOld) clean.fs.AddFile("/bbs/CALLS.BBS", kOldBulletin);
    clean.Run();
    const std::string fresh = *clean.fs.Contents("/bbs/CALLS.BBS");
    const int calls = clean.fs.AllCalls();
    ASSERT_GT(calls, 20);
    int oldKept = 0;
    int leftForTheNextRun = 0;
    for (int call = 0; call < calls; ++call) {
      for (bool everyLater : {false, true}) {
        for (int error : {EIO, ENOSPC, EACCES}) {
          SCOPED_TRACE("call " + std::to_string(call) + (everyLater ? " on" : " once") + ", " +
                       std::strerror(error) + (hadOld ? ", old bulletin" : ", none"));
          Board board;
          if (hadOld) board.fs.AddFile("/bbs/CALLS.BBS", kOldBulletin);
          board.fs.FailCall(call, error, everyLater);
          VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
          EXPECT_EQ(RunReport(board.fs, terminal), 0);
          EXPECT_EQ(board.fs.OpenHandles(), 0);
          EXPECT_EQ(board.fs.TemporaryName(), "");
          board.fs.FailCall(-1, 0, false);  // the disk is well again, to look at it
          std::optional<std::string> after = board.fs.Contents("/bbs/CALLS.BBS");
          if (after != fresh) {
            EXPECT_EQ(after, hadOld ? std::optional(kOldBulletin) : std::nullopt);
            ++oldKept;
          }
          std::vector<std::string> expected{"DORVEX.CFG", "USERS.DAT"};
          if (after) expected.insert(expected.begin(), "CALLS.BBS");
          std::vector<std::string> entries = board.Entries();
          if (everyLater && entries.size() == expected.size() + 1) {
            // Named for the rename, and the disk refused all from there on, its removal too:
            // the next run, on a sound disk, removes it.
            EXPECT_TRUE(entries.front().starts_with(".CALLS.BBS.")) << entries.front();
            board.Run();
            EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), fresh);
            entries = board.Entries();
            expected = {"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"};
            ++leftForTheNextRun;
          }
          EXPECT_EQ(entries, expected);
        }
      }
    }
    EXPECT_GT(oldKept, 0);
    EXPECT_LE(leftForTheNextRun, 3 * 3);  // only the calls between naming and renaming
  }
}

}  // namespace
}  // namespace orbendale
