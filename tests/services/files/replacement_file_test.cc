#include "services/files/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/end_to_end.h"
#include "support/forwarding_file_system.h"

namespace orbendale {
namespace {

// Fails one kind of call with the given -errno.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int Sync(int handle) override {
    return syncError ? syncError : ForwardingFileSystem::Sync(handle);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return renameError ? renameError : ForwardingFileSystem::Rename(from, to);
  }
  int syncError = 0;
  int renameError = 0;
};

class ReplacementFileTest : public testing::Test {
 protected:
  // Replaces the file with the bytes; returns the result of the commit.
  int Replace(FileSystem& fileSystem, const std::string& name, const std::string& bytes) {
    Replacement replacement;
    int handle = BeginReplacement(fileSystem, dir.PathOf(name), &replacement);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(fileSystem.Write(handle, bytes.data(), bytes.size()),
              static_cast<std::int64_t>(bytes.size()));
    return CommitReplacement(fileSystem, handle, replacement);
  }

  TempDirectory dir;
};

TEST_F(ReplacementFileTest, ReplacesWholeAndKeepsTheMode) {
  dir.Write("CALLS.BBS", std::string(10000, 'o'));
  ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), 0640), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
}

TEST_F(ReplacementFileTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  dir.MakeDirectory("real");
  dir.Write("real/CALLS.BBS", "old");
  ASSERT_EQ(::symlink("real/CALLS.BBS", dir.PathOf("CALLS.BBS").c_str()), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("real/CALLS.BBS"), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ReplacementFileTest, FailedFlushOrRenameLeavesTheOldFileAndNoTemporary) {
  for (int fault : {0, 1}) {
    dir.Write("CALLS.BBS", "old bulletin");
    FaultyFileSystem faulty(HostFileSystem());
    (fault == 0 ? faulty.syncError : faulty.renameError) = -EIO;
    EXPECT_EQ(Replace(faulty, "CALLS.BBS", "new"), -EIO);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

TEST_F(ReplacementFileTest, DiscardRemovesTheTemporaryFile) {
  Replacement replacement;
  int handle = BeginReplacement(HostFileSystem(), dir.PathOf("CALLS.BBS"), &replacement);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(DiscardReplacement(HostFileSystem(), handle, replacement), 0);
  EXPECT_TRUE(dir.List().empty());
}

TEST_F(ReplacementFileTest, TemporaryNameInUseIsPassedOver) {
  dir.Write(".CALLS.BBS.new0", "another run's");
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read(".CALLS.BBS.new0"), "another run's");
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
}

TEST_F(ReplacementFileTest, SymbolicLinkLoopIsRefused) {
  ASSERT_EQ(::symlink("B.BBS", dir.PathOf("A.BBS").c_str()), 0);
  ASSERT_EQ(::symlink("A.BBS", dir.PathOf("B.BBS").c_str()), 0);
  Replacement replacement;
  EXPECT_EQ(BeginReplacement(HostFileSystem(), dir.PathOf("A.BBS"), &replacement), -ELOOP);
}

}  // namespace
}  // namespace orbendale
