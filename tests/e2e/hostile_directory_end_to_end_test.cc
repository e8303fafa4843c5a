// The real program as root in directories another user may write into, and under what can
// stop a nightly job: the bulletin is never written where a plain write would not reach, and
// no run hangs, aborts or leaves a file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/mman.h>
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
#include "support/paused_run.h"
#include "support/protected_links.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;
const std::string kBanner = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

bool IsRoot() { return ::geteuid() == 0; }

#define REQUIRE_ROOT_AND_PROTECTION(protection)                                    \
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";              \
  if (const std::string protection = ProtectedLinksMissing(); !protection.empty()) \
    GTEST_SKIP() << protection;                                                    \
  static_assert(true)

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The DOS form of an absolute host directory under /tmp ("/tmp/obAbC123" is "C:\TMP\OBABC123").
std::string DosDirectory(const std::string& hostPath) {
  std::string name = "C:" + hostPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

struct stat StatOf(const std::string& path, bool followLinks = true) {
  struct stat st {};
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) st.st_mode = 0;
  return st;
}

// The bulletin of the four-record board, as a clean run writes it.
std::string ReferenceBulletin() {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  RunOrbendale(dir.path());
  return dir.Read("CALLS.BBS");
}

// A board whose bulletin lies in a shared directory (sticky, world-writable, like /tmp).
struct SharedBoard {
  SharedBoard() {
    WriteConfig(board, "", DosDirectory(shared.path()) + "\\CALLS");
    board.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    ::chmod(shared.path().c_str(), 01777);
  }
  RunResult Run() const { return RunOrbendale(board.path()); }
  std::string Bulletin() const { return shared.PathOf("CALLS.BBS"); }

  TempDirectory board, shared, elsewhere;
};

TEST(HostileDirectoryEndToEnd, AnotherUsersLinkNeverLeadsTheBulletinAnywhere) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  SharedBoard board;
  board.elsewhere.Write("victim", "precious");
  for (std::string target : {board.elsewhere.PathOf("victim"), board.elsewhere.PathOf("new")}) {
    SCOPED_TRACE(target);
    ::unlink(board.Bulletin().c_str());
    ASSERT_EQ(::symlink(target.c_str(), board.Bulletin().c_str()), 0);
    ASSERT_EQ(::lchown(board.Bulletin().c_str(), kOtherUser, kOtherUser), 0);
    RunResult run = board.Run();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(S_ISLNK(StatOf(board.Bulletin(), false).st_mode));
  }
  EXPECT_EQ(board.elsewhere.Read("victim"), "precious");
  EXPECT_EQ(Names(board.elsewhere.path()), std::vector<std::string>{"victim"});
  EXPECT_EQ(Names(board.shared.path()), std::vector<std::string>{"CALLS.BBS"});
}

TEST(HostileDirectoryEndToEnd, AnotherUsersFileInASharedDirectoryIsNotHandedBack) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  SharedBoard board;
  board.shared.Write("CALLS.BBS", "attacker's");
  ASSERT_EQ(::chown(board.Bulletin().c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(board.Bulletin().c_str(), 0666), 0);
  struct stat before = StatOf(board.Bulletin());
  EXPECT_EQ(board.Run().exitStatus, 0);
  struct stat after = StatOf(board.Bulletin());
  EXPECT_EQ(board.shared.Read("CALLS.BBS"), "attacker's");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(board.shared.List(), std::vector<std::string>{"CALLS.BBS"});
}

TEST(HostileDirectoryEndToEnd, AnotherUsersFifoInASharedDirectoryIsNotOpened) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  SharedBoard board;
  ASSERT_EQ(::mkfifo(board.Bulletin().c_str(), 0666), 0);
  ASSERT_EQ(::chown(board.Bulletin().c_str(), kOtherUser, kOtherUser), 0);
  RunResult run = RunCommand({ORBENDALE_EXE}, board.board.path(), {}, 1s);
  EXPECT_EQ(run.exitStatus, 0) << "hung or failed";
  EXPECT_TRUE(S_ISFIFO(StatOf(board.Bulletin()).st_mode));
}

TEST(HostileDirectoryEndToEnd, AnotherUsersEntryLosesTheNameLookup) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  TempDirectory board, shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  // The sysop's bbs/, and another user's Bbs/ and BBS/ (the exact spelling of the name).
  for (const std::string name : {"Bbs", "BBS", "bbs"}) {
    shared.MakeDirectory(name);
    shared.Write(name + "/USERS.DAT",
                 UserFileBytes({static_cast<std::int16_t>(name == "bbs" ? 5 : 1000)}));
    if (name != "bbs") {
      for (const std::string& path : {shared.PathOf(name), shared.PathOf(name + "/USERS.DAT")}) {
        ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
      }
    }
  }
  const std::string prefix = DosDirectory(shared.path()) + "\\BBS\\";
  WriteConfig(board, prefix, prefix + "CALLS");
  EXPECT_EQ(RunOrbendale(board.path()).exitStatus, 0);
  EXPECT_TRUE(shared.Exists("bbs/CALLS.BBS"));
  EXPECT_FALSE(shared.Exists("BBS/CALLS.BBS"));
  EXPECT_FALSE(shared.Exists("Bbs/CALLS.BBS"));
  // Only the sysop's one record of 5 calls is counted.
  EXPECT_NE(shared.Read("bbs/CALLS.BBS").find("    2 - 9    @X19\xB3@X10\xB3@X1B     1 "),
            std::string::npos);
}

// Another user exchanging two entries (renameat2 with RENAME_EXCHANGE) over and over, in a
// process of its own, until told to stop; an exchange that fails (an entry missing for a
// moment) is tried again.
class Swapper {
 public:
  Swapper(const std::string& first, const std::string& second) {
    void* shared =
        ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    exchanges_ = static_cast<volatile long*>(shared);
    child_ = ::fork();
    if (child_ != 0) return;
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
      ::_exit(1);
    }
    for (;;) {
      if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
        *exchanges_ = *exchanges_ + 1;
      }
    }
  }
  ~Swapper() {
    Stop();
    if (exchanges_ != nullptr) ::munmap(const_cast<long*>(exchanges_), sizeof(long));
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  // Ends the process; the number of exchanges it made.
  long Stop() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
    }
    return exchanges_ != nullptr ? *exchanges_ : 0;
  }

 private:
  pid_t child_ = -1;
  volatile long* exchanges_ = nullptr;
};

constexpr int kSwappedRuns = 300;

// A root file's owner, mode, identity and bytes.
std::string Fingerprint(const std::string& path) {
  struct stat st = StatOf(path, false);
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
         std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + ReadFileBytes(path);
}

void OwnAsOtherUser(const TempDirectory& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    ASSERT_EQ(::lchown(dir.PathOf(name).c_str(), kOtherUser, kOtherUser), 0) << name;
  }
}

// The bulletin's name is the attacker's link to a set-id file of their own beside it, and the
// attacker exchanges that directory with a link to root's directory that holds a file of the
// same name, while root runs: root's file is never replaced by one the attacker owns.
// The attacker's directory for the swap is parent/above (made for them when named), or
// parent itself when it is shared.
void ExpectSwappedDirectoryNeverReachesRootsFile(const TempDirectory& parent,
                                                 const std::string& above,
                                                 const std::string& directory,
                                                 bool oldBulletin = true) {
  if (!above.empty()) {
    parent.MakeDirectory(above);
    OwnAsOtherUser(parent, {above});
  }
  const std::string bulletinDirectory = above.empty() ? directory : above + "/" + directory;
  const std::string linkName = above.empty() ? "LINK" : above + "/LINK";
  const std::string own = parent.PathOf(bulletinDirectory);
  const std::string link = parent.PathOf(linkName);
  TempDirectory board, root;
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  root.Write("shadow", "root's");
  ASSERT_EQ(::chmod(root.PathOf("shadow").c_str(), 0640), 0);
  parent.MakeDirectory(bulletinDirectory);
  parent.Write(bulletinDirectory + "/shadow", "attacker's");
  ASSERT_EQ(::symlink(root.path().c_str(), link.c_str()), 0);
  OwnAsOtherUser(parent, {bulletinDirectory, bulletinDirectory + "/shadow", linkName});
  if (oldBulletin) {
    ASSERT_EQ(::symlink("shadow", (own + "/CALLS.BBS").c_str()), 0);
    OwnAsOtherUser(parent, {bulletinDirectory + "/CALLS.BBS"});
  }
  ASSERT_EQ(::chmod((own + "/shadow").c_str(), 06777), 0);
  WriteConfig(board, "", DosDirectory(own) + "\\CALLS");
  board.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  const std::string before = Fingerprint(root.PathOf("shadow"));
  Swapper swapper(own, link);
  for (int run = 0; run < kSwappedRuns; ++run) {
    ASSERT_EQ(RunOrbendale(board.path()).exitStatus, 0) << "run " << run;
    ASSERT_EQ(Fingerprint(root.PathOf("shadow")), before) << "run " << run;
  }
  EXPECT_GT(swapper.Stop(), kSwappedRuns) << "the attacker hardly swapped";
  // No file ever appears in root's directory.
  EXPECT_EQ(Names(root.path()), std::vector<std::string>{"shadow"});
}

TEST(HostileDirectoryEndToEnd, SwappedDirectoryOfTheAttackersNeverReachesRootsFile) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  TempDirectory tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ExpectSwappedDirectoryNeverReachesRootsFile(tree, "ATK", "D");
}

// The same with no bulletin yet: the new one never appears in root's directory.
TEST(HostileDirectoryEndToEnd, SwappedDirectoryWithoutABulletinNeverGetsOneInRootsDirectory) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  TempDirectory tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ExpectSwappedDirectoryNeverReachesRootsFile(tree, "ATK", "D", /*oldBulletin=*/false);
}

// The same in a shared directory, where the attacker made the bulletin's missing directory.
TEST(HostileDirectoryEndToEnd, SwappedDirectoryInASharedDirectoryNeverReachesRootsFile) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  TempDirectory shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  ExpectSwappedDirectoryNeverReachesRootsFile(shared, "", "BBS");
  TempDirectory another;
  ASSERT_EQ(::chmod(another.path().c_str(), 01777), 0);
  ExpectSwappedDirectoryNeverReachesRootsFile(another, "", "BBS", /*oldBulletin=*/false);
}

// Root's old bulletin renamed to a temporary file's name by the attacker who owns its
// directory, and that name exchanged with a link to a root-only FIFO over and over: the
// cleanup of stale temporary files never opens the FIFO.
TEST(HostileDirectoryEndToEnd, StaleTemporaryCleanupNeverOpensWhatALinkLeadsTo) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  TempDirectory tree, board, root;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(root.PathOf("fifo").c_str(), 0600), 0);
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, root.PathOf("fifo").c_str(), IN_OPEN), 0);
  tree.MakeDirectory("D");
  OwnAsOtherUser(tree, {"D"});
  const std::string stale = tree.PathOf("D/.CALLS.BBS.0123456789abcdef");
  const std::string link = tree.PathOf("D/LINK");
  WriteConfig(board, "", DosDirectory(tree.PathOf("D")) + "\\CALLS");
  board.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  Swapper swapper(stale, link);
  for (int run = 0; run < kSwappedRuns; ++run) {
    // Both names there again: root's last bulletin under the temporary name, and the link.
    if (::rename(tree.PathOf("D/CALLS.BBS").c_str(), stale.c_str()) != 0) {
      WriteFileBytes(stale, "root's old bulletin");
    }
    if (::symlink(root.PathOf("fifo").c_str(), link.c_str()) == 0) {
      ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    }
    RunResult result = RunCommand({ORBENDALE_EXE}, board.path(), {}, 5s);
    ASSERT_EQ(result.exitStatus, 0) << "run " << run;
  }
  EXPECT_GT(swapper.Stop(), kSwappedRuns) << "the attacker hardly swapped";
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  ::close(watch);
  EXPECT_TRUE(S_ISFIFO(StatOf(root.PathOf("fifo")).st_mode));
}

// Another user's link to a directory in a shared directory is refused wherever it stands in
// the bulletin's name, though the kernel would follow it in the middle of a path.
TEST(HostileDirectoryEndToEnd, AnotherUsersLinkToADirectoryIsNotFollowed) {
  REQUIRE_ROOT_AND_PROTECTION(protection);
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a bulletin there" : "no bulletin there");
    SharedBoard board;
    if (existing) board.elsewhere.Write("CALLS.BBS", "precious");
    ASSERT_EQ(::symlink(board.elsewhere.path().c_str(), board.shared.PathOf("OUT").c_str()), 0);
    OwnAsOtherUser(board.shared, {"OUT"});
    WriteConfig(board.board, "", DosDirectory(board.shared.path()) + "\\OUT\\CALLS");
    RunResult run = board.Run();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(board.elsewhere.List(),
              existing ? std::vector<std::string>{"CALLS.BBS"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(board.elsewhere.Read("CALLS.BBS"), "precious");
    }
  }
}

// A runner who does not own the shared directory: its own entry and the directory owner's
// are taken, a third user's exact spelling is not.
TEST(HostileDirectoryEndToEnd, TheRunnersAndTheOwnersEntriesWinForARunnerWhoIsNotTheOwner) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as three other users";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  constexpr uid_t kRunner = kOtherUser, kOwner = kOtherUser - 1, kStranger = kOtherUser - 2;
  for (uid_t trusted : {kOwner, kRunner}) {
    SCOPED_TRACE(trusted == kOwner ? "the directory owner's entry" : "the runner's entry");
    TempDirectory board, shared;
    ASSERT_EQ(::chown(shared.path().c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    for (const auto& [name, owner, calls] :
         {std::tuple{"users.dat", trusted, 5}, std::tuple{"USERS.DAT", kStranger, 1000}}) {
      shared.Write(name, UserFileBytes({static_cast<std::int16_t>(calls)}));
      ASSERT_EQ(::chown(shared.PathOf(name).c_str(), owner, owner), 0);
      ASSERT_EQ(::chmod(shared.PathOf(name).c_str(), 0644), 0);
    }
    WriteConfig(board, DosDirectory(shared.path()) + "\\", "CALLS");
    ASSERT_EQ(::chown(board.path().c_str(), kRunner, kRunner), 0);
    ASSERT_EQ(::chmod(board.PathOf("DORVEX.CFG").c_str(), 0644), 0);
    RunResult run =
        RunCommand({"/usr/bin/setpriv", "--reuid=" + std::to_string(kRunner),
                    "--regid=" + std::to_string(kRunner), "--clear-groups", ORBENDALE_EXE},
                   board.path());
    EXPECT_EQ(run.exitStatus, 0);
    // The trusted one record of 5 calls is counted.
    EXPECT_NE(board.Read("CALLS.BBS").find("    2 - 9    @X19\xB3@X10\xB3@X1B     1 "),
              std::string::npos);
  }
}

// Outside shared directories nothing changes for the sysop's own links and files.
TEST(HostileDirectoryEndToEnd, WhatIsNotAPlainFileIsWrittenInPlace) {
  const std::string fresh = ReferenceBulletin();
  TempDirectory dir;
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  // A link to a device: the bytes go into it and it stays a device.
  WriteConfig(dir, "", "NULL");
  ASSERT_EQ(::symlink("/dev/null", dir.PathOf("NULL.BBS").c_str()), 0);
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf(dir.PathOf("NULL.BBS"), false).st_mode));
  // Two hard links: both names show the new bulletin.
  WriteConfig(dir, "", "CALLS");
  dir.Write("CALLS.BBS", "old bulletin");
  ASSERT_EQ(::link(dir.PathOf("CALLS.BBS").c_str(), dir.PathOf("COPY.BBS").c_str()), 0);
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), fresh);
  EXPECT_EQ(dir.Read("COPY.BBS"), fresh);
  // A FIFO without a reader ends the run at once and stays a FIFO.
  WriteConfig(dir, "", "PIPE");
  ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.BBS").c_str(), 0666), 0);
  EXPECT_EQ(RunCommand({ORBENDALE_EXE}, dir.path(), {}, 1s).exitStatus, 0);
  EXPECT_TRUE(S_ISFIFO(StatOf(dir.PathOf("PIPE.BBS")).st_mode));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"CALLS.BBS", "COPY.BBS", "DORVEX.CFG",
                                                         "NULL.BBS", "PIPE.BBS", "USERS.DAT"}));
}

TEST(HostileDirectoryEndToEnd, ReadOnlyBulletinStaysUntouchedEvenForRoot) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  dir.Write("CALLS.BBS", "old bulletin");
  ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), 0444), 0);
  struct stat before = StatOf(dir.PathOf("CALLS.BBS"));
  EXPECT_EQ(RunOrbendale(dir.path()).exitStatus, 0);
  struct stat after = StatOf(dir.PathOf("CALLS.BBS"));
  EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(HostileDirectoryEndToEnd, ConfigurationThatNeverEndsEndsTheRunAtOnce) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO without writer" : "a link to /dev/zero");
    TempDirectory dir;
    if (fifo) {
      ASSERT_EQ(::mkfifo(dir.PathOf("DORVEX.CFG").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", dir.PathOf("DORVEX.CFG").c_str()), 0);
    }
    RunResult run = RunCommand({ORBENDALE_EXE}, dir.path(), {}, 1s);
    EXPECT_EQ(run.exitStatus, 0) << "hung or failed";
    EXPECT_EQ(run.output, kBanner);
  }
}

TEST(HostileDirectoryEndToEnd, ClosedStandardHandlesAreNotGivenToFiles) {
  const std::string fresh = ReferenceBulletin();
  TempDirectory dir;
  WriteConfig(dir, "", "CALLS");
  const std::string config = dir.Read("DORVEX.CFG");
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  RunResult run =
      RunCommand({"/bin/sh", "-c", "exec \"$0\" <&- >&- 2>&-", ORBENDALE_EXE}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.Read("DORVEX.CFG"), config);
  EXPECT_EQ(dir.Read("USERS.DAT"), UserFileBytes({5, 7, 9, 1200}));
  EXPECT_EQ(dir.Read("CALLS.BBS"), fresh);
}

// Runs the program in the directory and stops it with the signal after the delay; the status.
int RunStopped(const std::string& directory, int signal, std::chrono::microseconds delay) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    ::execl(ORBENDALE_EXE, ORBENDALE_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(child, signal);
  int status = 0;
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
  // killed (a kill at once always lands); a busy machine only shifts where the kills land.
  int killed = 0;
  int i = 0;
  for (; killed < 200 && i < 5000; ++i) {
    int status = RunStopped(directory, SIGKILL, run * (i % 50) / 40);
    killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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

TEST(HostileDirectoryEndToEnd, KilledRunsLeaveNoTemporaryFile) {
  TempDirectory dir;
  ExpectKilledRunsLeaveNothing(dir.path());
}

TEST(HostileDirectoryEndToEnd, KilledRunsLeaveNoTemporaryFileOnTmpfs) {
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
TEST(HostileDirectoryEndToEnd, AStoppingSignalRemovesTheNamedTemporaryFile) {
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
TEST(HostileDirectoryEndToEnd, AnotherRunLeavesALivingRunsTemporaryFile) {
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
TEST(HostileDirectoryEndToEnd, WithoutProcTheBulletinIsReplacedAllTheSame) {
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

// Neither a sanitized program nor one under qemu-user (whose limit is the emulator's) runs
// under such a limit.
#if !defined(ORBENDALE_SANITIZED) && !defined(ORBENDALE_EMULATOR)
// A limit of the address space, in KiB, for the program and its arguments.
RunResult RunUnderLimit(int kib, const std::vector<std::string>& arguments,
                        const std::string& directory) {
  std::vector<std::string> command{
      "/bin/sh", "-c", "ulimit -c 0 && ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh",
      ORBENDALE_EXE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, directory);
}

// The lowest limit, to 4 KiB, at which the program starts at all: the loader maps it and the
// C library and the C++ runtime start, and --version, which does nothing more, prints.
int StartFloorKib(const std::string& directory) {
  int low = 1024, high = 16 * 1024;  // fails at low, starts at high
  while (high - low > 4) {
    int middle = (low + high) / 2 / 4 * 4;
    RunResult run = RunUnderLimit(middle, {"--version"}, directory);
    (run.exitStatus == 0 && run.output == "orbendale " ORBENDALE_VERSION "\n" ? high : low) =
        middle;
  }
  return high;
}
#endif

// Every limit of the address space at which the program starts, up to 16 MiB: the run ends
// with status 0 and leaves the old bulletin or the new one, and nothing else. Just above the
// start's floor the heap cannot grow at all, and a little higher it has no room for the
// tally's block; every 4 KiB of that stretch is tried, and 3,840 KiB besides.
TEST(HostileDirectoryEndToEnd, TightMemoryLimitsEndTheRunWithStatusZero) {
#if defined(ORBENDALE_SANITIZED)
  GTEST_SKIP() << "a sanitized program cannot run under a limit of its address space";
#elif defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user the limit of the address space is the emulator's";
#else
  const std::string fresh = ReferenceBulletin();
  TempDirectory probe;
  const int floor = StartFloorKib(probe.path());
  ASSERT_LT(floor, 16 * 1024);
  std::vector<int> limits;
  for (int kib = floor; kib < floor + 1024; kib += 4) limits.push_back(kib);
  for (int kib = floor + 1024; kib <= 16 * 1024; kib += 256) limits.push_back(kib);
  if (floor <= 3840) limits.push_back(3840);
  int wrote = 0;
  for (int kib : limits) {
    SCOPED_TRACE(std::to_string(kib) + " KiB, the start's floor " + std::to_string(floor));
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    dir.Write("CALLS.BBS", "old bulletin");
    RunResult run = RunUnderLimit(kib, {}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    std::string bulletin = dir.Read("CALLS.BBS");
    EXPECT_TRUE(bulletin == "old bulletin" || bulletin == fresh);
    wrote += bulletin == fresh;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  }
  EXPECT_GT(wrote, 0);
  EXPECT_TRUE(probe.List().empty());
#endif
}

// Runs the action as the other user, in a process of its own; true when it succeeded.
bool AsOtherUser(const std::function<bool()>& action) {
  pid_t child = ::fork();
  if (child == 0) {
    bool done = ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 && action();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A board the other user owns, root's private directory, a terminal of root's, a
// world-writable directory and a shared (sticky) one.
struct AttackedMachine {
  AttackedMachine() {
    root.Write("TARGET", "root's target");
    root.Write("KEY", UserFileBytes({1337}));
    ::chmod(root.PathOf("TARGET").c_str(), 0600);
    ::chmod(root.PathOf("KEY").c_str(), 0600);
    ::chmod(open.path().c_str(), 0777);
    ::chmod(shared.path().c_str(), 01777);
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0) {
      terminalPath = ::ptsname(terminal);
    }
  }
  ~AttackedMachine() {
    if (terminal >= 0) ::close(terminal);
  }
  void WriteBoard(const std::string& userFilePrefix, const std::string& bulletinPrefix) {
    WriteConfig(board, userFilePrefix, bulletinPrefix);
    board.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    OwnAsOtherUser(board, {".", "DORVEX.CFG", "USERS.DAT"});
  }
  // Everything of root's: its directory's names, each file's owner, mode and bytes, and what
  // reached its terminal.
  std::string RootsState() const {
    std::string state;
    for (const std::string& name : Names(root.path())) {
      state += name + " " + Fingerprint(root.PathOf(name)) + "\n";
    }
    char bytes[4096];
    ssize_t n = terminal >= 0 ? ::read(terminal, bytes, sizeof bytes) : 0;
    if (n > 0) state += "terminal: " + std::string(bytes, static_cast<std::size_t>(n));
    return state;
  }

  TempDirectory board, root, open, shared;
  int terminal = -1;
  std::string terminalPath;
};

struct RealAttack {
  const char* what;
  std::function<void(AttackedMachine&)> board;        // writes the board's files as root
  std::function<bool(const AttackedMachine&)> plant;  // run as the other user
};

bool LinkAs(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0;
}

// What the board's owner (or any user, in a directory open to all) leaves for root's nightly
// run, made as that user does it: root's files keep owner, mode and bytes, no file appears
// in root's directory, nothing reaches root's terminal, and the run ends with status 0.
TEST(HostileDirectoryEndToEnd, TheAttacksOfTheBoardsOwnerReachNothingOfRoots) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";
  auto usual = [](AttackedMachine& m) { m.WriteBoard("", "CALLS"); };
  const RealAttack attacks[] = {
      {"a link to root's file", usual,
       [](const AttackedMachine& m) {
         return LinkAs(m.root.PathOf("TARGET"), m.board.PathOf("CALLS.BBS"));
       }},
      {"a dangling link into root's directory", usual,
       [](const AttackedMachine& m) {
         return LinkAs(m.root.PathOf("NEW"), m.board.PathOf("CALLS.BBS"));
       }},
      {"a link to root's terminal", usual,
       [](const AttackedMachine& m) {
         return LinkAs(m.terminalPath, m.board.PathOf("CALLS.BBS"));
       }},
      {"the user file through a link to root's file", usual,
       [](const AttackedMachine& m) {
         return ::unlink(m.board.PathOf("USERS.DAT").c_str()) == 0 &&
                LinkAs(m.root.PathOf("KEY"), m.board.PathOf("USERS.DAT"));
       }},
      {"line 2 through a link to root's directory",
       [](AttackedMachine& m) { m.WriteBoard("IN\\", "CALLS"); },
       [](const AttackedMachine& m) { return LinkAs(m.root.path(), m.board.PathOf("IN")); }},
      // Root's own configuration names this board: read through the link, it would make
      // the run write a bulletin there.
      {"the configuration through a link to root's file",
       [](AttackedMachine& m) {
         m.WriteBoard("", "CALLS");
         const std::string here = DosDirectory(m.board.path());
         m.root.Write("SECRET.CFG", "Board\r\n" + here + "\\\r\n" + here + "\\CALLS\r\nend\r\n");
         ::chmod(m.root.PathOf("SECRET.CFG").c_str(), 0600);
       },
       [](const AttackedMachine& m) {
         return ::unlink(m.board.PathOf("DORVEX.CFG").c_str()) == 0 &&
                LinkAs(m.root.PathOf("SECRET.CFG"), m.board.PathOf("DORVEX.CFG"));
       }},
      {"a link in a world-writable directory",
       [](AttackedMachine& m) { m.WriteBoard("", DosDirectory(m.open.path()) + "\\CALLS"); },
       [](const AttackedMachine& m) {
         return LinkAs(m.root.PathOf("TARGET"), m.open.PathOf("CALLS.BBS"));
       }},
      {"a link in the attacker's own directory of a shared one",
       [](AttackedMachine& m) { m.WriteBoard("", DosDirectory(m.shared.path()) + "\\ATK\\CALLS"); },
       [](const AttackedMachine& m) {
         return ::mkdir(m.shared.PathOf("ATK").c_str(), 0755) == 0 &&
                LinkAs(m.root.PathOf("TARGET"), m.shared.PathOf("ATK/CALLS.BBS"));
       }},
  };
  for (const RealAttack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    AttackedMachine machine;
    ASSERT_FALSE(machine.terminalPath.empty()) << "no terminal to be had";
    attack.board(machine);
    ASSERT_TRUE(AsOtherUser([&] { return attack.plant(machine); }));
    const std::string before = machine.RootsState();
    RunResult run = RunOrbendale(machine.board.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(machine.RootsState(), before);
    // No bulletin either, so nothing of root's user file shows anywhere.
    for (const TempDirectory* dir : {&machine.board, &machine.open, &machine.shared}) {
      for (const std::string& name : dir->List()) {
        EXPECT_FALSE(S_ISREG(StatOf(dir->PathOf(name), false).st_mode) && name.ends_with(".BBS"))
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace orbendale
