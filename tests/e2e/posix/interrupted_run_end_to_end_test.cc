// The real program stopped part-way: killed at any moment, stopped by a signal while its
// temporary file has a name, overlapped by a second run, or run where /proc is not mounted:
// the bulletin is the old or the new one, and no file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

#include "support/end_to_end.h"
#include "support/other_user.h"
#include "support/paused_run.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

// Runs the program in the directory and stops it with the signal once the delay has passed,
// unless it ended before; the status. A run that ended by itself sets ran to how long it took.
int RunStopped(const std::string& directory, int signal, std::chrono::microseconds delay,
               std::chrono::microseconds* ran = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    ::execl(ORBENDALE_EXE, ORBENDALE_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (std::chrono::steady_clock::now() - start < delay) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (ran != nullptr) {
        *ran = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
      }
      return status;
    }
    std::this_thread::sleep_for(20us);
  }
  ::kill(child, signal);
  ::waitpid(child, &status, 0);
  return status;
}

// Runs killed at points spread over a whole run, then one that is not: after each the
// bulletin is the old or the new one, and after all no temporary file is left.
void ExpectKilledRunsLeaveNothing(const std::string& directory) {
  const std::string fresh = ReferenceBulletin();
  TempDirectory scratch;
  WriteConfig(scratch, "", "CALLS");
  const std::string base = directory + "/";
  WriteFileBytes(base + "DORVEX.CFG", scratch.Read("DORVEX.CFG"));
  WriteFileBytes(base + "USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  WriteFileBytes(base + "CALLS.BBS", "old bulletin");
  // How long a whole run takes here, to spread the kills over it.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunStopped(directory, 0, 0us), 0);
  auto run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  WriteFileBytes(base + "CALLS.BBS", "old bulletin");
  // A kill that comes after the run has ended kills nothing, so the runs go on until 200 were
  // killed (a kill at once always lands).
  // A run that ends before its kill tells how long a run takes now: the kills that follow are
  // spread over that, so a machine whose load changes never leaves them all landing late.
  int killed = 0;
  int i = 0;
  for (; killed < 200 && i < 5000; ++i) {
    std::chrono::microseconds ran{-1};
    int status = RunStopped(directory, SIGKILL, run * (i % 50) / 40, &ran);
    killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (ran.count() > 0) run = ran;
    std::string bulletin = ReadFileBytes(base + "CALLS.BBS");
    ASSERT_TRUE(bulletin == "old bulletin" || bulletin == fresh) << "run " << i;
  }
  EXPECT_EQ(killed, 200) << "after " << i << " runs";
  for (int j = 0; j < 50; ++j) {
    int signal = j % 2 ? SIGTERM : SIGHUP;
    int status = RunStopped(directory, signal, run * (j % 50) / 40);
    // Ended by the signal itself, or through the trap when a temporary file was named.
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == signal));
    std::string bulletin = ReadFileBytes(base + "CALLS.BBS");
    ASSERT_TRUE(bulletin == "old bulletin" || bulletin == fresh) << "signal run " << j;
  }
  EXPECT_EQ(RunStopped(directory, 0, 0us), 0);
  EXPECT_EQ(Names(directory), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  EXPECT_EQ(ReadFileBytes(base + "CALLS.BBS"), fresh);
}

TEST(InterruptedRunEndToEnd, KilledRunsLeaveNoTemporaryFile) {
  TempDirectory dir;
  ExpectKilledRunsLeaveNothing(dir.path());
}

TEST(InterruptedRunEndToEnd, KilledRunsLeaveNoTemporaryFileOnTmpfs) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to mount a tmpfs";
  TempDirectory dir;
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  ExpectKilledRunsLeaveNothing(dir.path());
  ::umount(dir.path().c_str());
}

void WriteBoardWithOldBulletin(const TempDirectory& dir) {
  WriteWorkedExampleBoard(dir);
  dir.Write("CALLS.BBS", "old bulletin");
}

const std::vector<std::string> kBoardFiles{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"};

// Stopped while its temporary file has a name, the run removes that file itself: the
// directory is looked at before any other run could clean it up.
TEST(InterruptedRunEndToEnd, AStoppingSignalRemovesTheNamedTemporaryFile) {
  for (bool unnamedFiles : {true, false}) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      SCOPED_TRACE(std::string(unnamedFiles ? "unnamed at first, " : "named from the start, ") +
                   strsignal(signal));
      TempDirectory dir;
      WriteBoardWithOldBulletin(dir);
      PausedRun run(dir.path(), unnamedFiles);
      const std::string temporary = run.WaitUntilHeld();
      ASSERT_TRUE(temporary.starts_with(".CALLS.BBS.")) << temporary;
      ASSERT_TRUE(dir.Exists(temporary));
      int status = run.Stop(signal);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(Names(dir.path()), kBoardFiles);
      EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
    }
  }
}

// A second run, while the first one's temporary file has its name and its lock, leaves it.
TEST(InterruptedRunEndToEnd, AnotherRunLeavesALivingRunsTemporaryFile) {
  const std::string fresh = ReferenceBulletin();
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed at first" : "named from the start");
    TempDirectory dir;
    WriteBoardWithOldBulletin(dir);
    PausedRun first(dir.path(), unnamedFiles);
    const std::string temporary = first.WaitUntilHeld();
    ASSERT_TRUE(temporary.starts_with(".CALLS.BBS.")) << temporary;
    EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
    EXPECT_EQ(dir.Read("CALLS.BBS"), fresh);
    EXPECT_TRUE(dir.Exists(temporary)) << "the second run removed the first one's file";
    int status = first.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Names(dir.path()), kBoardFiles);
  }
}

// A host whose /proc is not mounted: a new bulletin is still named and renamed into place,
// an old one gets the new bytes in place; nothing is left behind.
// Without /proc (a mount namespace of its own) the old bulletin is still replaced whole: a
// reader that holds it open keeps every old byte, and the name gets the new file. As root
// and as an ordinary user, who cannot name an unnamed file without /proc.
TEST(InterruptedRunEndToEnd, WithoutProcTheBulletinIsReplacedAllTheSame) {
#if defined(ORBENDALE_SANITIZED)
  GTEST_SKIP() << "a sanitized program needs /proc for its runtime";
#endif
  if (!IsRoot()) GTEST_SKIP() << "needs root to mount over /proc in a namespace of its own";
  const std::string withoutProc =
      "mount --make-rprivate / && mount -t tmpfs tmpfs /proc && test ! -e /proc/self && exec "
      "\"$@\"";
  TempDirectory probe;
  if (RunCommand({"unshare", "--mount", "sh", "-c", withoutProc, "sh", "true"}, probe.path())
          .exitStatus != 0) {
    GTEST_SKIP() << "cannot make a mount namespace without /proc here";
  }
  const bool asUser = ::access("/usr/bin/setpriv", X_OK) == 0;
  const std::string fresh = ReferenceBulletin();
  for (bool root : {true, false}) {
    if (!root && !asUser) continue;  // setpriv is not installed
    for (bool oldBulletin : {false, true}) {
      SCOPED_TRACE(std::string(root ? "root" : "an ordinary user") +
                   (oldBulletin ? ", an old bulletin" : ", no bulletin yet"));
      TempDirectory dir;
      WriteWorkedExampleBoard(dir);
      const std::string old(5000, 'o');
      if (oldBulletin) dir.Write("CALLS.BBS", old);
      if (!root) OwnAsOtherUser(dir, {".", "DORVEX.CFG", "USERS.DAT"});
      if (!root && oldBulletin) OwnAsOtherUser(dir, {"CALLS.BBS"});
      int reader = ::open(dir.PathOf("CALLS.BBS").c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<std::string> command{"unshare", "--mount", "sh", "-c", withoutProc, "sh"};
      if (!root) {
        for (const char* part : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) {
          command.emplace_back(part);
        }
      }
      command.emplace_back(ORBENDALE_EXE);
      RunResult run = RunCommand(command, dir.path());
      EXPECT_EQ(run.exitStatus, 0) << run.errors;
      EXPECT_EQ(run.output, kBanner);
      EXPECT_EQ(dir.Read("CALLS.BBS"), fresh);
      EXPECT_EQ(Names(dir.path()), kBoardFiles);
      if (reader >= 0) {
        std::string kept(old.size() + 1, '\0');
        EXPECT_EQ(::pread(reader, kept.data(), kept.size(), 0), static_cast<ssize_t>(old.size()));
        kept.resize(old.size());
        EXPECT_EQ(kept, old) << "the old bulletin was written in place";
        ::close(reader);
      }
    }
  }
}

}  // namespace
}  // namespace orbendale
