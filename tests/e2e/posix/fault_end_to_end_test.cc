// Real faults, end to end: what the disk, the rights and other runs can do to a board.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/end_to_end.h"
#include "support/other_user.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

// A board in a fresh directory: configuration, user file, and an old bulletin.
struct Board {
  // Each test gets its own directory tree, so the boards of one test never share a file. The
  // bulletin is configured without its extension: out/CALLS is the file out/CALLS.BBS.
  Board() {
    WriteConfig(dir, "", "out/CALLS");
    dir.MakeDirectory("out");
    dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    // The tests look for this text afterwards: if it is still there, the run wrote no bulletin.
    dir.Write("out/CALLS.BBS", "old bulletin");
  }
  TempDirectory dir;
};

TEST(FaultEndToEnd, ReadOnlyBulletinDirectoryLeavesTheOldBulletin) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to bind-mount a read-only directory";
  Board board;
  std::string out = board.dir.PathOf("out");
  // Root passes permission bits, so only a read-only mount stops its writes. It takes two calls
  // because a first MS_BIND ignores MS_RDONLY; the remount applies it.
  if (::mount(out.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, out.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    ::umount(out.c_str());
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  // Unmounted before any check, as a directory cannot be removed while it is a mount point.
  RunResult run = RunOrbendale(board.dir.path());
  ::umount(out.c_str());
  // The failed write shows in neither the status nor the output.
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_EQ(board.dir.Read("out/CALLS.BBS"), "old bulletin");
  EXPECT_EQ(board.dir.List(),
            (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT", "out", "out/CALLS.BBS"}));
}

TEST(FaultEndToEnd, UnprivilegedUserCannotOpenTheBoardFiles) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run the program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  TempDirectory dir;
  // The other user must get into the directory and read the configuration, so that the run fails
  // at private/ and not earlier.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  WriteConfig(dir, "private/", "private/CALLS");
  ASSERT_EQ(::chmod(dir.PathOf("DORVEX.CFG").c_str(), 0644), 0);
  dir.MakeDirectory("private");
  // Without search permission here, uid 65534 reaches neither the user file nor the bulletin,
  // whatever their own modes are.
  ASSERT_EQ(::chmod(dir.PathOf("private").c_str(), 0700), 0);
  dir.Write("private/USERS.DAT", UserFileBytes({5}));
  dir.Write("private/CALLS.BBS", "old bulletin");
  RunResult run = RunCommand(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ORBENDALE_EXE},
      dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_EQ(dir.Read("private/CALLS.BBS"), "old bulletin");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "private", "private/CALLS.BBS",
                                                  "private/USERS.DAT"}));
}

TEST(FaultEndToEnd, UserFileThatIsADirectoryOrALinkLoopWritesNoBulletin) {
  for (int fault : {0, 1}) {
    Board board;
    if (fault == 0) {
      // The file has to go first: a directory cannot be made under a name that is taken.
      std::remove(board.dir.PathOf("USERS.DAT").c_str());
      board.dir.MakeDirectory("USERS.DAT");
    } else {
      WriteConfig(board.dir, "loop/", "out/CALLS");
      // The link names itself, so resolving loop/USERS.DAT ends in ELOOP. The board's good
      // USERS.DAT is still there but no longer the one configured.
      ASSERT_EQ(::symlink("loop", board.dir.PathOf("loop").c_str()), 0);
    }
    RunResult run = RunOrbendale(board.dir.path());
    EXPECT_EQ(run.exitStatus, 0) << fault;
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(board.dir.Read("out/CALLS.BBS"), "old bulletin");
  }
}

TEST(FaultEndToEnd, TrailingPartialRecordIsIgnoredAndOneByteIsNoRecord) {
  Board whole, partial, tiny;
  // The same four records as in the whole board, then 700 bytes more; equal bulletins show that
  // the tail changed no count.
  partial.dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}) + std::string(700, '\x7F'));
  tiny.dir.Write("USERS.DAT", "x");
  for (Board* board : {&whole, &partial, &tiny}) {
    EXPECT_EQ(RunOrbendale(board->dir.path()).exitStatus, 0);
  }
  EXPECT_EQ(partial.dir.Read("out/CALLS.BBS"), whole.dir.Read("out/CALLS.BBS"));
  // Without this check, two runs that wrote nothing would also compare equal.
  EXPECT_NE(whole.dir.Read("out/CALLS.BBS"), "old bulletin");
  EXPECT_EQ(tiny.dir.Read("out/CALLS.BBS"), "old bulletin");
  EXPECT_EQ(tiny.dir.Read("USERS.DAT"), "x");
}

TEST(FaultEndToEnd, TenRunsInParallelLeaveOneWholeBulletin) {
  Board reference;
  ASSERT_EQ(RunOrbendale(reference.dir.path()).exitStatus, 0);
  const std::string expected = reference.dir.Read("out/CALLS.BBS");

  Board board;
  std::vector<pid_t> runs;
  for (int i = 0; i < 10; ++i) {
    // All ten are started before the first wait, so that they can overlap.
    pid_t child = ::fork();
    if (child == 0) {
      // A failed expectation in the child would not reach the parent's test, so the result travels
      // as the exit status. _exit also keeps the child from running destructors on its copies of
      // the boards.
      RunResult run = RunOrbendale(board.dir.path());
      ::_exit(run.exitStatus == 0 && run.output == kBanner ? 0 : 1);
    }
    runs.push_back(child);
  }
  for (pid_t child : runs) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every run has the same input, so whichever finishes last must leave exactly the bytes of a
  // lone run.
  EXPECT_EQ(board.dir.Read("out/CALLS.BBS"), expected);
  EXPECT_EQ(board.dir.List(), reference.dir.List());  // no temporary file left behind
}

TEST(FaultEndToEnd, BulletinOnAFullDiskKeepsTheOldOne) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  Board board;
  std::string out = board.dir.PathOf("out");
  // Room for the old bulletin and little else: a tmpfs of a few pages, filled up.
  if (::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Written again because the mount hides the board's first bulletin.
  board.dir.Write("out/CALLS.BBS", "old bulletin");
  std::string filler;
  // With 4096-byte pages the tmpfs holds four: the bulletin takes one, filler0 to filler2 the
  // rest, and filler3 finds no room.
  for (int i = 0; i < 64; ++i) {
    try {
      board.dir.Write("out/filler" + std::to_string(i), std::string(4096, 'f'));
    } catch (const std::exception&) {
      break;
    }
  }
  RunResult run = RunOrbendale(board.dir.path());
  // Read while still mounted: afterwards the name shows the hidden first bulletin, whose text is
  // the same, and the check would pass whatever the run did.
  std::string after = board.dir.Read("out/CALLS.BBS");
  bool leftovers = false;
  for (const std::string& name : board.dir.List())
    leftovers |= name.find(".new") != std::string::npos;
  ::umount(out.c_str());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(after, "old bulletin");
  EXPECT_FALSE(leftovers);
}

TEST(FaultEndToEnd, RunIsCleanUnderValgrind) {
#if defined(ORBENDALE_SANITIZED)
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#elif defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user valgrind would check the emulator, not the program";
#else
  if (!FindOnPath({"valgrind"})) GTEST_SKIP() << "valgrind is not installed";
  Board board;
  // Without --error-exitcode valgrind would return the program's own status and hide its findings.
  // Memory still reachable at the exit is not counted as an error.
  RunResult run = RunCommand(
      {"valgrind", "--quiet", "--error-exitcode=1", "--leak-check=full",
       "--errors-for-leak-kinds=definite,indirect", "--track-fds=yes", ORBENDALE_PRELOADABLE_EXE},
      board.dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  // Shows that the run went all the way to a new bulletin, not just to an early exit.
  EXPECT_NE(board.dir.Read("out/CALLS.BBS"), "old bulletin");
  // No descriptor of a board file or directory is still open at the exit.
  EXPECT_EQ(run.errors.find(board.dir.path()), std::string::npos) << run.errors;
#endif
}

}  // namespace
}  // namespace orbendale
