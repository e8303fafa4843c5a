// The tally's rules on the in-memory file system: whole records counted, lengths bounded, a
// file cut while it is read.
#include "report/user_file_tally.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/errors/run_error.h"
#include "support/forwarding_file_system.h"
#include "support/tally_run.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

class UserFileTallyTest : public testing::Test {
 protected:
  UserFileTallyTest() {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
  }

  // Tallies the user file "USERS.DAT" of the board's directory; returns the error, or 0.
  int Tally(FileSystem& fileSystem, const std::string& prefix = "") {
    return TallyUsers(fileSystem, prefix, ranges, stats);
  }
  int Tally() { return Tally(fs); }
  void Write(const std::string& bytes) { fs.AddFile("/bbs/USERS.DAT", bytes); }

  VirtualFileSystem fs;
  RangeTable ranges;
  CallStats stats;
};

TEST_F(UserFileTallyTest, CountsEveryWholeRecordAndIgnoresATrailingPart) {
  Write(UserFileBytes({5, 7, 9}) + std::string(100, '\x01'));
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 3);
  EXPECT_EQ(stats.totalCalls, 21);
  EXPECT_EQ(ranges[1].users, 3);
}

TEST_F(UserFileTallyTest, ManyBlocksAddUpToTheRecordCount) {
  std::vector<std::int16_t> callCounts;
  for (int i = 0; i < 700; ++i) callCounts.push_back(static_cast<std::int16_t>(i * 3 - 5));
  Write(UserFileBytes(callCounts));
  EXPECT_EQ(Tally(), 0);
  float users = 0;
  for (const CallRange& range : ranges) users += range.users;
  EXPECT_EQ(users, 700);
  EXPECT_EQ(stats.recordCount, 700);
}

TEST_F(UserFileTallyTest, FilesWithoutAWholeRecordCountNothing) {
  for (std::size_t size : {0u, 1u, 1023u}) {
    Write(std::string(size, '\x05'));
    stats = {};
    EXPECT_EQ(Tally(), 0);
    EXPECT_EQ(stats.recordCount, 0);
  }
}

TEST_F(UserFileTallyTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(Tally(), 0);
  EXPECT_EQ(stats.recordCount, 0);
  EXPECT_EQ(fs.Contents("/bbs/USERS.DAT"), "");
}

TEST_F(UserFileTallyTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Tally(fs, "NOWHERE\\"), PathNotFound);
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
  Write(UserFileBytes({1, 2, 3}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    LengthFileSystem lengths(fs, c.length);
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
  Write(UserFileBytes({1, 2, 3, 4, 5}));
  ShrinkingFileSystem shrinking(fs);
  EXPECT_EQ(Tally(shrinking), InputPastEndOfFile);
}

}  // namespace
}  // namespace orbendale
