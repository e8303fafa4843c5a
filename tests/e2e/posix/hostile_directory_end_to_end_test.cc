// The real program as root in directories another user may write into, and under what can
// stop a nightly job: the bulletin is never written where a plain write would not reach, and
// no run hangs, aborts or leaves a file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/mman.h>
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
#include "support/protected_links.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

#define REQUIRE_ROOT_AND_PROTECTION(protection)                                    \
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";              \
  if (const std::string protection = ProtectedLinksMissing(); !protection.empty()) \
    GTEST_SKIP() << protection;                                                    \
  static_assert(true)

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
