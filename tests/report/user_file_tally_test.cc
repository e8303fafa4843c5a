#include "report/user_file_tally.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/range_labels.h"
#include "services/errors/run_error.h"
#include "support/end_to_end.h"
#include "support/forwarding_file_system.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

class UserFileTallyTest : public testing::Test {
 protected:
  // Tallies the user file "USERS.DAT" in the test directory; returns the error, or 0.
  int Tally(FileSystem& fileSystem) {
    FileChannels channels(fileSystem);
    ReportConfig config;
    config.userFilePrefix = dir.path() + "/";
    LoadRangeLabels(ranges);
    try {
      TallyUserFile(channels, config, ranges, stats);
    } catch (const RunError& error) {
      return error.id();
    }
    EXPECT_FALSE(channels.IsOpen(1));
    return 0;
  }
  int Tally() { return Tally(HostFileSystem()); }

  TempDirectory dir;
  RangeTable ranges;
  CallStats stats;
};

TEST_F(UserFileTallyTest, CountsEveryWholeRecordAndIgnoresATrailingPart) {
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9}) + std::string(100, '\x01'));
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 3);
  EXPECT_EQ(stats.totalCalls, 21);
  EXPECT_EQ(ranges[1].users, 3);
}

TEST_F(UserFileTallyTest, ManyBlocksAddUpToTheRecordCount) {
  std::vector<std::int16_t> callCounts;
  for (int i = 0; i < 700; ++i) callCounts.push_back(static_cast<std::int16_t>(i * 3 - 5));
  dir.Write("USERS.DAT", UserFileBytes(callCounts));
  EXPECT_EQ(Tally(), 0);
  float users = 0;
  for (const CallRange& range : ranges) users += range.users;
  EXPECT_EQ(users, 700);
  EXPECT_EQ(stats.recordCount, 700);
}

TEST_F(UserFileTallyTest, FilesWithoutAWholeRecordCountNothing) {
  for (std::size_t size : {0u, 1u, 1023u}) {
    dir.Write("USERS.DAT", std::string(size, '\x05'));
    stats = {};
    EXPECT_EQ(Tally(), 0);
    EXPECT_EQ(stats.recordCount, 0);
  }
}

TEST_F(UserFileTallyTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 0);
  ASSERT_TRUE(dir.Exists("USERS.DAT"));
  EXPECT_EQ(dir.Read("USERS.DAT"), "");
}

TEST_F(UserFileTallyTest, MissingDirectoryIsPathNotFound) {
  FileChannels channels(HostFileSystem());
  ReportConfig config;
  config.userFilePrefix = dir.path() + "/nowhere/";
  try {
    TallyUserFile(channels, config, ranges, stats);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.id(), PathNotFound);
  }
}

TEST_F(UserFileTallyTest, ReadOnlyFileIsRead) {
  dir.Write("USERS.DAT", UserFileBytes({1, 2}));
  ASSERT_EQ(::chmod(dir.PathOf("USERS.DAT").c_str(), 0444), 0);
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 2);
}

TEST_F(UserFileTallyTest, WriteLockHeldByAnotherProcessIsPermissionDenied) {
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

TEST_F(UserFileTallyTest, FileOfTwoGibibytesIsOverflowWithoutReading) {
  int fd = ::open(dir.PathOf("USERS.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, std::int64_t{1} << 31), 0);  // sparse
  ::close(fd);
  CountingFileSystem counting(HostFileSystem());
  EXPECT_EQ(Tally(counting), Overflow);
  EXPECT_EQ(counting.reads, 0);
}

// The host gives the file's length as a chosen number, whatever the file holds.
class LengthFileSystem final : public ForwardingFileSystem {
 public:
  LengthFileSystem(FileSystem& target, std::int64_t length)
      : ForwardingFileSystem(target), length_(length) {}
  int Status(int handle, FileStatus* status) override {
    int rc = ForwardingFileSystem::Status(handle, status);
    status->size = length_;
    return rc;
  }
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    ++reads;
    return ForwardingFileSystem::ReadAt(handle, buffer, size, offset);
  }
  int reads = 0;

 private:
  std::int64_t length_;
};

// Lengths count as signed 32-bit numbers: the largest of them is still a length, read until
// the file (of three records) ends short of it; one more is Overflow, and nothing is read.
TEST_F(UserFileTallyTest, OnlyLengthsOfTwoGibibytesAndMoreAreOverflow) {
  const struct {
    std::int64_t length;
    int error;
    bool read;
  } cases[] = {
      {(std::int64_t{1} << 31) - 1, InputPastEndOfFile, true},
      {std::int64_t{1} << 31, Overflow, false},
  };
  dir.Write("USERS.DAT", UserFileBytes({1, 2, 3}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    LengthFileSystem lengths(HostFileSystem(), c.length);
    EXPECT_EQ(Tally(lengths), c.error);
    EXPECT_EQ(lengths.reads > 0, c.read);
  }
}

// The board cuts the file while the run reads it: reads end early.
class ShrinkingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    const std::int64_t newLength = 2 * kRecordLength + 10;
    if (offset >= newLength) return 0;
    size = std::min<std::size_t>(size, static_cast<std::size_t>(newLength - offset));
    return ForwardingFileSystem::ReadAt(handle, buffer, size, offset);
  }
};

TEST_F(UserFileTallyTest, FileShrunkWhileReadIsInputPastEndOfFile) {
  dir.Write("USERS.DAT", UserFileBytes({1, 2, 3, 4, 5}));
  ShrinkingFileSystem shrinking(HostFileSystem());
  EXPECT_EQ(Tally(shrinking), InputPastEndOfFile);
}

}  // namespace
}  // namespace orbendale
