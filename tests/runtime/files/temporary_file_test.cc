// The replacement's temporary file: its lock where the file system has none, its name taken
// only where no other file has it, and the name known to the stopping signals before the file
// has it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/files/file_channels.h"
#include "support/error_capture.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

constexpr const char* kStem = "/bbs/.CALLS.BBS.";

struct Board {
  explicit Board(bool unnamedFiles, bool oldBulletin = true) {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
    if (oldBulletin) fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
    if (!unnamedFiles) fs.RefuseUnnamed();
  }
  // Writes the bulletin as the run does; the error raised, or 0.
  int Replace() {
    FileChannels channels(fs);
    return ErrorOf([&] {
      channels.OpenForReplacement(1, "CALLS.BBS");
      channels.WriteText(1, "new");
      channels.CloseFile(1);
    });
  }
  VirtualFileSystem fs;
};

// The call that gives the temporary file its name: the link of an unnamed file, or the
// exclusive create of a named one.
bool NamesTheTemporary(FsOp op, const std::string& path) {
  return (op == FsOp::LinkHandle || op == FsOp::Open) && path.starts_with(kStem);
}

// A file system without locks answers the lock call with ENOLCK or EINVAL: nothing is taken
// for litter there, so the bulletin is replaced all the same.
TEST(TemporaryFileTest, WithoutLocksTheBulletinIsStillReplaced) {
  for (int error : {EINVAL, ENOLCK}) {
    for (bool unnamedFiles : {true, false}) {
      for (bool oldBulletin : {true, false}) {
        SCOPED_TRACE(std::to_string(error) + (unnamedFiles ? " unnamed" : " named") +
                     (oldBulletin ? ", old bulletin" : ", none yet"));
        Board board(unnamedFiles, oldBulletin);
        board.fs.Inject({FsOp::HoldWriteLock, "", error});
        EXPECT_EQ(board.Replace(), 0);
        EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), "new");
        EXPECT_EQ(board.fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
        EXPECT_EQ(board.fs.OpenHandles(), 0);
      }
    }
  }
}

// Another program takes every name the run tries just before the run does: the run fails, and
// each of those files stays as that program made it, the last one tried too.
TEST(TemporaryFileTest, NamesAllTakenFailTheRunAndLeaveTheOtherProgramsFiles) {
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed at first" : "named from the start");
    Board board(unnamedFiles);
    std::vector<std::string> taken;
    board.fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
      if (!NamesTheTemporary(op, path) || board.fs.Exists(path)) return;
      board.fs.AddFile(path, "another program's");
      taken.push_back(path);
    });
    EXPECT_NE(board.Replace(), 0);
    board.fs.BeforeEachCall({});
    ASSERT_FALSE(taken.empty());
    for (const std::string& path : taken) {
      EXPECT_EQ(board.fs.Contents(path).value_or("<gone>"), "another program's") << path;
    }
    EXPECT_EQ(board.fs.List("/bbs").size(), taken.size() + 1);
    EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), "old bulletin");
    EXPECT_EQ(board.fs.TemporaryName(), "");
    EXPECT_EQ(board.fs.OpenHandles(), 0);
  }
}

// A stopping signal at the naming call finds the name already, so whether the call made it
// or not, the handler removes it: at that moment the name given is the one being made.
TEST(TemporaryFileTest, TheNameIsGivenToTheSignalsBeforeTheFileHasIt) {
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed at first" : "named from the start");
    Board board(unnamedFiles);
    std::vector<std::string> named, known;
    board.fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
      if (!NamesTheTemporary(op, path)) return;
      named.push_back(path);
      known.push_back(board.fs.TemporaryName());
    });
    EXPECT_EQ(board.Replace(), 0);
    board.fs.BeforeEachCall({});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(known, named);
    EXPECT_EQ(board.fs.TemporaryName(), "");
  }
}

}  // namespace
}  // namespace orbendale
