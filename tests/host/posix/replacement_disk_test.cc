// The bulletin's replacement on a real disk through the host's own calls: what another
// program puts under a stale temporary name meanwhile, and a directory the runner may write
// and search but not list.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"

namespace orbendale {
namespace {

constexpr uid_t kOrdinaryUser = 65534;

int Replace(FileSystem& fileSystem, const std::string& name, const std::string& bytes) {
  FileChannels channels(fileSystem);
  return ErrorOf([&] {
    channels.OpenForReplacement(1, name);
    channels.WriteText(1, bytes);
    channels.CloseFile(1);
  });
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
                        [&] { return Replace(swapping, dir.PathOf("CALLS.BBS"), "new"); });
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
                             return Replace(HostFileSystem(), out + "/CALLS.BBS", "new") == 0 &&
                                            Replace(HostFileSystem(), out + "/NEW.BBS", "new") ==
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
