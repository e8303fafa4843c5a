// Replacements of real files on the POSIX host through the host's own calls: modes, owners,
// the umask, links, FIFOs and sockets, a directory that cannot be listed, what another program
// puts under a stale temporary name, and an attacker exchanging directories while the run
// writes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/replacement_file.h"
#include "support/channel_replacement.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"
#include "support/living_run_temporary.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// Fails one kind of call with the given -errno.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int Sync(int handle) override {
    return syncError ? syncError : ForwardingFileSystem::Sync(handle);
  }
  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    return renameError ? renameError : ForwardingFileSystem::RenameAt(directory, from, to);
  }
  int syncError = 0;
  int renameError = 0;
};

constexpr uid_t kOrdinaryUser = 65534;
constexpr uid_t kAttacker = kOrdinaryUser;

int OpenDescriptors() {
  int count = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (::readdir(fds) != nullptr) ++count;
  ::closedir(fds);
  return count;
}

std::uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// No unnamed files here: the temporary file is named from its start.
class NamedTemporariesFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int OpenUnnamedAt(int, std::uint32_t) override { return -EOPNOTSUPP; }
};

// The umask for the test's own process, put back when it ends.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// Replaces the file at the host path with the bytes, through the channels as the bulletin is
// written; the error raised, or 0.
int ReplaceAt(FileSystem& fileSystem, const std::string& path, const std::string& bytes) {
  FileChannels channels(fileSystem);
  return ReplaceThroughChannels(channels, path, bytes);
}

// Replacements of real files, through the channels as the bulletin is written.
class ReplacementFileTest : public testing::Test {
 protected:
  // Replaces the file with the bytes; the error raised, or 0.
  int Replace(FileSystem& fileSystem, const std::string& name, const std::string& bytes) {
    return ReplaceAt(fileSystem, dir.PathOf(name), bytes);
  }

  TempDirectory dir;
};

TEST_F(ReplacementFileTest, ReplacesWholeAndKeepsEveryModeBit) {
  // Set-id and sticky bits are kept as well as the permissions.
  for (std::uint32_t mode : {0640u, 0604u, 04755u, 02750u, 01644u, 07777u}) {
    dir.Write("CALLS.BBS", std::string(10000, 'o'));
    ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &before), 0);
    EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
    struct stat after {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

// A new file gets 0666 less the process's umask, whatever that umask is, as any new file
// would; without unnamed files too, where the temporary file is made private under its name.
TEST_F(ReplacementFileTest, ANewFileGetsTheUsualModeLessTheUmaskAndNoTemporaryIsLeft) {
  for (bool unnamed : {true, false}) {
    for (mode_t mask : {mode_t{022}, mode_t{002}, mode_t{027}, mode_t{077}}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + std::to_string(mask));
      std::filesystem::remove(dir.PathOf("CALLS.BBS"));
      NamedTemporariesFileSystem named(HostFileSystem());
      int error = 0;
      {
        ScopedUmask umask(mask);
        error = Replace(unnamed ? HostFileSystem() : named, "CALLS.BBS", "new");
      }
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ModeOf(dir.PathOf("CALLS.BBS")), 0666u & ~mask);
      EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
      EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
    }
  }
}

TEST_F(ReplacementFileTest, NoDescriptorIsLeftOpen) {
  dir.Write("CALLS.BBS", "old");
  int before = OpenDescriptors();
  ASSERT_GT(before, 0) << "no /proc/self/fd";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "NEW.BBS", "new"), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The sysop's own link to a plain file elsewhere: that file is replaced whole, the link stays.
TEST_F(ReplacementFileTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  dir.MakeDirectory("real");
  dir.Write("real/CALLS.BBS", "old");
  ASSERT_EQ(::symlink("real/CALLS.BBS", dir.PathOf("CALLS.BBS").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(dir.PathOf("real/CALLS.BBS").c_str(), &before), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("real/CALLS.BBS"), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(dir.PathOf("real/CALLS.BBS").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino) << "replaced atomically";
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"CALLS.BBS", "real"}));
  EXPECT_EQ(Names(dir.PathOf("real")), std::vector<std::string>{"CALLS.BBS"});
}

TEST_F(ReplacementFileTest, ALivingRunsNamedTemporaryIsLeftByAnotherRunsCleanup) {
  dir.Write("CALLS.BBS", "old bulletin");
  NamedTemporariesFileSystem named(HostFileSystem());
  ExpectALivingRunsTemporaryStays(named, HostPathCalls(), dir.path());
  EXPECT_EQ(dir.Read("CALLS.BBS"), "first run's");
}

// The runner's own FIFO and socket under temporary files' names: never opened, never removed.
TEST_F(ReplacementFileTest, OwnFifoAndSocketUnderTemporaryNamesStayUnopened) {
  const std::string fifo = dir.PathOf(".CALLS.BBS.00000000000000aa");
  const std::string socketName = dir.PathOf(".CALLS.BBS.00000000000000bb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  dir.Write("CALLS.BBS", "old");
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  ::close(watch);
  ::close(listener);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{".CALLS.BBS.00000000000000aa", ".CALLS.BBS.00000000000000bb",
                                      "CALLS.BBS"}));
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
}

TEST_F(ReplacementFileTest, OwnerAndGroupThatDifferBothCarryOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner and group";
  dir.Write("CALLS.BBS", "old");
  ASSERT_EQ(::chown(dir.PathOf("CALLS.BBS").c_str(), kAttacker, kAttacker - 1), 0);
  ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), 0640), 0);
  for (bool unnamed : {true, false}) {
    NamedTemporariesFileSystem named(HostFileSystem());
    EXPECT_EQ(Replace(unnamed ? HostFileSystem() : named, "CALLS.BBS", "new"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAttacker) << unnamed;
    EXPECT_EQ(st.st_gid, kAttacker - 1) << unnamed;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << unnamed;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

// An unprivileged runner may write another user's bulletin but not give a new file that
// owner: the bytes go in place, and the file stays the other user's.
TEST_F(ReplacementFileTest, AnOwnerTheRunnerCannotGiveGetsTheBytesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("CALLS.BBS", "old bulletin, longer than the new one");
  ASSERT_EQ(::chown(dir.PathOf("CALLS.BBS").c_str(), kAttacker - 1, kAttacker - 1), 0);
  ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &before), 0);
  pid_t child = ::fork();
  if (child == 0) {
    bool dropped = ::setgroups(0, nullptr) == 0 &&
                   ::setresgid(kAttacker, kAttacker, kAttacker) == 0 &&
                   ::setresuid(kAttacker, kAttacker, kAttacker) == 0;
    ::_exit(dropped ? Replace(HostFileSystem(), "CALLS.BBS", "new") : 255);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat after {};
  ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &after), 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(after.st_uid, kAttacker - 1);
  EXPECT_EQ(after.st_gid, kAttacker - 1);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
}

TEST_F(ReplacementFileTest, FailedFlushOrRenameLeavesTheOldFileAndNoTemporary) {
  for (int fault : {0, 1}) {
    dir.Write("CALLS.BBS", "old bulletin");
    FaultyFileSystem faulty(HostFileSystem());
    (fault == 0 ? faulty.syncError : faulty.renameError) = -EIO;
    EXPECT_EQ(Replace(faulty, "CALLS.BBS", "new"), DeviceIoError);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

TEST_F(ReplacementFileTest, AbandonedReplacementLeavesNothing) {
  FileChannels channels(HostFileSystem());
  channels.OpenForReplacement(1, dir.PathOf("CALLS.BBS"));
  channels.WriteText(1, "half a bulletin");
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllFiles(); }), 0);
  EXPECT_TRUE(dir.List().empty());
}

TEST_F(ReplacementFileTest, PlantedTemporaryNamesNeverStopARun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant names owned by another user";
  // Names of every form a run ever used, and of the form it uses now, another user's.
  for (int i = 0; i < 100; ++i) dir.Write(".CALLS.BBS.new" + std::to_string(i), "planted");
  for (const char* name : {".CALLS.BBS.0123456789abcdef", ".CALLS.BBS.ffffffffffffffff"}) {
    dir.Write(name, "planted");
    ASSERT_EQ(::chown(dir.PathOf(name).c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> planted = dir.List();
  dir.Write("CALLS.BBS", "old");
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
  std::vector<std::string> after = dir.List();
  std::erase(after, "CALLS.BBS");
  EXPECT_EQ(after, planted);
}

TEST_F(ReplacementFileTest, SymbolicLinkLoopIsRefused) {
  ASSERT_EQ(::symlink("B.BBS", dir.PathOf("A.BBS").c_str()), 0);
  ASSERT_EQ(::symlink("A.BBS", dir.PathOf("B.BBS").c_str()), 0);
  EXPECT_NE(Replace(HostFileSystem(), "A.BBS", "new"), 0);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.BBS", "B.BBS"}));
}

// Exchanges two entries (renameat2 with RENAME_EXCHANGE) as the unprivileged attacker, in a
// process of its own; true when done.
bool ExchangeAsAttacker(const std::string& first, const std::string& second) {
  pid_t child = ::fork();
  if (child == 0) {
    bool dropped = ::setresgid(kAttacker, kAttacker, kAttacker) == 0 &&
                   ::setresuid(kAttacker, kAttacker, kAttacker) == 0;
    ::_exit(dropped && ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(),
                                   RENAME_EXCHANGE) == 0
                ? 0
                : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Every entry below the directory with its kind, mode, owner, identity (or not) and bytes.
std::vector<std::string> DescribeTree(const TempDirectory& dir, const std::string& below,
                                      bool identity = true) {
  std::vector<std::string> entries;
  for (const std::string& name : dir.List()) {
    if (!name.starts_with(below + "/")) continue;
    struct stat st {};
    ::lstat(dir.PathOf(name).c_str(), &st);
    std::string bytes;
    if (S_ISREG(st.st_mode)) bytes = dir.Read(name);
    entries.push_back(name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) +
                      " " + (identity ? std::to_string(st.st_ino) : "") + " " + bytes);
  }
  return entries;
}

// Exchanges the attacker's directory with its link to root's directory before one call.
class SwappingFileSystem final : public ForwardingFileSystem {
 public:
  SwappingFileSystem(std::string first, std::string second, int at)
      : ForwardingFileSystem(HostFileSystem()),
        first_(std::move(first)),
        second_(std::move(second)),
        at_(at) {}
  int calls = 0;
  bool swapped = false;
  bool swapFailed = false;

 protected:
  void BeforeCall() override {
    if (calls++ != at_) return;
    swapped = ExchangeAsAttacker(first_, second_);
    swapFailed = !swapped;
  }

 private:
  std::string first_, second_;
  int at_;
};

// An attacker owns the directories of the bulletin's path below the board and exchanges the
// bulletin's directory with a link to root's directory, once, at one call of the run, for
// each call in turn: root's directory never changes.
TEST_F(ReplacementFileTest, DirectorySwappedAtAnyCallNeverReachesRootsFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (bool oldBulletin : {true, false}) {
    SCOPED_TRACE(oldBulletin ? "old bulletin" : "missing bulletin");
    int calls = 0;
    for (int at = -1; at < 0 || at <= calls; ++at) {
      std::filesystem::remove_all(dir.PathOf("ATK"));
      std::filesystem::remove_all(dir.PathOf("ROOT"));
      dir.MakeDirectory("ATK/D");
      dir.MakeDirectory("ROOT");
      if (oldBulletin) {
        dir.Write("ATK/D/CALLS.BBS", "old");
        ASSERT_EQ(::chmod(dir.PathOf("ATK/D/CALLS.BBS").c_str(), 0640), 0);
      }
      dir.Write("ROOT/CALLS.BBS", "root's");
      ASSERT_EQ(::chmod(dir.PathOf("ROOT/CALLS.BBS").c_str(), 0600), 0);
      dir.Write("ROOT/passwd", "root's");
      ASSERT_EQ(::symlink(dir.PathOf("ROOT").c_str(), dir.PathOf("ATK/LINK").c_str()), 0);
      for (const char* name : {"ATK", "ATK/D", "ATK/LINK"}) {
        ASSERT_EQ(::lchown(dir.PathOf(name).c_str(), kAttacker, kAttacker), 0);
      }
      const std::vector<std::string> before = DescribeTree(dir, "ROOT");
      SwappingFileSystem swapping(dir.PathOf("ATK/D"), dir.PathOf("ATK/LINK"), at);
      // The run writes its bulletin, or (the attacker's link on its way) stops with 75.
      int error = Replace(swapping, "ATK/D/CALLS.BBS", "new");
      EXPECT_TRUE(error == 0 || (at >= 0 && error == PathFileAccessError)) << at << " " << error;
      if (at < 0) {
        calls = swapping.calls;  // the undisturbed run: how many calls to swap at
        continue;
      }
      EXPECT_FALSE(swapping.swapFailed) << at;
      EXPECT_EQ(DescribeTree(dir, "ROOT"), before) << at;
      // The bulletin's directory (wherever it is now) has the old or the new bulletin only.
      std::string own = dir.PathOf(swapping.swapped ? "ATK/LINK" : "ATK/D");
      std::vector<std::string> names = Names(own);
      if (!names.empty()) {
        EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"}) << at;
        std::string bytes = ReadFileBytes(own + "/CALLS.BBS");
        EXPECT_TRUE(bytes == "new" || (oldBulletin && bytes == "old")) << at << bytes;
      }
    }
    EXPECT_GT(calls, 10);
  }
}

// Exchanges a name with the attacker's link just before the run opens it by that name.
class LinkSwappingFileSystem final : public ForwardingFileSystem {
 public:
  LinkSwappingFileSystem(std::string name, std::string first, std::string second)
      : ForwardingFileSystem(HostFileSystem()),
        name_(std::move(name)),
        first_(std::move(first)),
        second_(std::move(second)) {}
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    if (name == name_ && !swapped) swapped = ExchangeAsAttacker(first_, second_);
    return ForwardingFileSystem::OpenAt(directory, name, request);
  }
  bool swapped = false;

 private:
  std::string name_, first_, second_;
};

// Root's old bulletin under a temporary file's name in the attacker's directory, exchanged
// with a link to a root-only FIFO once the cleanup has looked at it: the FIFO stays unopened.
TEST_F(ReplacementFileTest, StaleTemporaryExchangedForALinkIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  TempDirectory root;
  ASSERT_EQ(::mkfifo(root.PathOf("fifo").c_str(), 0600), 0);
  const std::string stale = ".CALLS.BBS.0123456789abcdef";
  dir.MakeDirectory("ATK");
  dir.Write("ATK/" + stale, "root's old bulletin");
  ASSERT_EQ(::symlink(root.PathOf("fifo").c_str(), dir.PathOf("ATK/LINK").c_str()), 0);
  for (const char* name : {"ATK", "ATK/LINK"}) {
    ASSERT_EQ(::lchown(dir.PathOf(name).c_str(), kAttacker, kAttacker), 0);
  }
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, root.PathOf("fifo").c_str(), IN_OPEN), 0);
  LinkSwappingFileSystem swapping(stale, dir.PathOf("ATK/" + stale), dir.PathOf("ATK/LINK"));
  EXPECT_EQ(Replace(swapping, "ATK/CALLS.BBS", "new"), 0);
  EXPECT_TRUE(swapping.swapped);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  ::close(watch);
  EXPECT_EQ(dir.Read("ATK/CALLS.BBS"), "new");
}

// Once the cleanup has looked at the stale temporary file, another program puts a FIFO under
// its name: the open that follows finds the FIFO.
class FifoSwappingFileSystem final : public ForwardingFileSystem {
 public:
  FifoSwappingFileSystem(FileSystem& target, const TempDirectory& dir)
      : ForwardingFileSystem(target), dir_(dir) {}
  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    int rc = ForwardingFileSystem::StatusAt(directory, name, status);
    if (rc == 0 && status->isRegular && name.starts_with(".CALLS.BBS.") && fifo.empty()) {
      fifo = dir_.PathOf(name);
      if (::unlink(fifo.c_str()) != 0 || ::mkfifo(fifo.c_str(), 0600) != 0) fifo = "<failed>";
    }
    return rc;
  }
  std::string fifo;

 private:
  const TempDirectory& dir_;
};

TEST(PosixReplacementDiskTest, AFifoSwappedInUnderAStaleNameNeverHoldsTheRunUp) {
  TempDirectory dir;
  dir.Write("CALLS.BBS", "old bulletin");
  dir.Write(".CALLS.BBS.0123456789abcdef", "a killed run's");
  FifoSwappingFileSystem swapping(HostFileSystem(), dir);
  auto run = std::async(std::launch::async,
                        [&] { return ReplaceAt(swapping, dir.PathOf("CALLS.BBS"), "new"); });
  const bool ended = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) {
    // Held up in the FIFO's open: an end for it to meet, so the test itself ends.
    int other = ::open(swapping.fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    run.wait();
    if (other >= 0) ::close(other);
  }
  EXPECT_TRUE(ended) << "the run waited for the FIFO's other end";
  EXPECT_EQ(run.get(), 0);
  ASSERT_EQ(swapping.fifo, dir.PathOf(".CALLS.BBS.0123456789abcdef"));
  struct stat st {};
  ASSERT_EQ(::lstat(swapping.fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "another program's FIFO stays";
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
}

// The action in a process of its own, as an ordinary user (root gives the directory to that
// user first); its exit status, or -1.
int AsOrdinaryUser(const std::string& directory, const std::function<int()>& action) {
  if (::geteuid() == 0 && ::chown(directory.c_str(), kOrdinaryUser, kOrdinaryUser) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    bool dropped =
        ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                             ::setresgid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) == 0 &&
                             ::setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) == 0);
    ::_exit(dropped ? action() : 255);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Write and search rights without the right to list (mode 0300): the old bulletin is still
// replaced whole, by a new file renamed over it. A new one is refused: the directory may hold
// the bulletin under another spelling, which a second file of the same DOS name would hide.
TEST(PosixReplacementDiskTest, ADirectoryThatCannotBeListedStillHasItsBulletinReplacedWhole) {
  TempDirectory dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.MakeDirectory("out");
  const std::string out = dir.PathOf("out");
  dir.Write("out/CALLS.BBS", "old bulletin, longer than the new one");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.PathOf("out/CALLS.BBS").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  }
  const ino_t old = InodeOf(dir.PathOf("out/CALLS.BBS"));
  ASSERT_EQ(::chmod(out.c_str(), 0300), 0);
  EXPECT_EQ(AsOrdinaryUser(out,
                           [&] {
                             return ReplaceAt(HostFileSystem(), out + "/CALLS.BBS", "new") == 0 &&
                                            ReplaceAt(HostFileSystem(), out + "/NEW.BBS", "new") ==
                                                PathFileAccessError
                                        ? 0
                                        : 1;
                           }),
            0);
  ASSERT_EQ(::chmod(out.c_str(), 0700), 0);
  EXPECT_EQ(dir.Read("out/CALLS.BBS"), "new");
  EXPECT_NE(InodeOf(dir.PathOf("out/CALLS.BBS")), old) << "written in place";
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"out", "out/CALLS.BBS"}));
}

}  // namespace
}  // namespace orbendale
