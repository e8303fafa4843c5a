// The tally of real user files on the POSIX host: permissions, another process's lock, a
// sparse file too long to count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/user_file_tally.h"
#include "runtime/errors/run_error.h"
#include "support/end_to_end.h"
#include "support/forwarding_file_system.h"
#include "support/tally_run.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

class UserFileTallyDiskTest : public testing::Test {
 protected:
  // Tallies the user file "USERS.DAT" in the test directory; returns the error, or 0.
  int Tally(FileSystem& fileSystem) {
    return TallyUsers(fileSystem, dir.path() + "/", ranges, stats);
  }
  int Tally() { return Tally(HostFileSystem()); }

  TempDirectory dir;
  RangeTable ranges;
  CallStats stats;
};

TEST_F(UserFileTallyDiskTest, ReadOnlyFileIsRead) {
  dir.Write("USERS.DAT", UserFileBytes({1, 2}));
  ASSERT_EQ(::chmod(dir.PathOf("USERS.DAT").c_str(), 0444), 0);
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 2);
}

TEST_F(UserFileTallyDiskTest, WriteLockHeldByAnotherProcessIsPermissionDenied) {
  dir.Write("USERS.DAT", UserFileBytes({1, 2, 3}));
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(dir.PathOf("USERS.DAT").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kRecordLength;  // record 2 only
    lock.l_len = kRecordLength;
    char byte = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');
  EXPECT_EQ(Tally(), PermissionDenied);
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// Counts the bytes read, to show a huge file is refused without reading it.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    ++reads;
    return ForwardingFileSystem::ReadAt(handle, buffer, size, offset);
  }
  int reads = 0;
};

TEST_F(UserFileTallyDiskTest, FileOfTwoGibibytesIsOverflowWithoutReading) {
  int fd = ::open(dir.PathOf("USERS.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, std::int64_t{1} << 31), 0);  // sparse
  ::close(fd);
  CountingFileSystem counting(HostFileSystem());
  EXPECT_EQ(Tally(counting), Overflow);
  EXPECT_EQ(counting.reads, 0);
}

}  // namespace
}  // namespace orbendale
