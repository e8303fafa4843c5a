// The host's calls on an entry of a held directory: the status of a link is the link's own,
// and an exclusive create never opens a file that is already there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/file_system.h"
#include "support/end_to_end.h"
#include "support/path_calls.h"

namespace orbendale {
namespace {

class PosixEntryCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("file", "another program's");
    dir.MakeDirectory("sub");
    ASSERT_EQ(::symlink("file", dir.PathOf("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", dir.PathOf("to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.PathOf("dangling").c_str()), 0);
    held = HostPathCalls().OpenDirectory(dir.path());
    ASSERT_GE(held, 0);
  }
  void TearDown() override { EXPECT_EQ(fs.Close(held), 0); }

  TempDirectory dir;
  FileSystem& fs = HostFileSystem();
  int held = -1;
};

TEST_F(PosixEntryCallsTest, TheStatusOfALinkIsTheLinksOwn) {
  for (const char* name : {"to-file", "to-sub", "dangling"}) {
    SCOPED_TRACE(name);
    FileStatus status;
    ASSERT_EQ(fs.StatusAt(held, name, &status), 0);
    EXPECT_TRUE(status.isSymlink);
    EXPECT_FALSE(status.isRegular || status.isDirectory);
    EXPECT_EQ(status.typeBits, static_cast<std::uint32_t>(S_IFLNK));
    struct stat link {};
    ASSERT_EQ(::lstat(dir.PathOf(name).c_str(), &link), 0);
    EXPECT_EQ(status.inode, link.st_ino);
  }
  FileStatus status;
  ASSERT_EQ(fs.StatusAt(held, "file", &status), 0);
  EXPECT_TRUE(status.isRegular);
  EXPECT_EQ(fs.StatusAt(held, "missing", &status), -ENOENT);
}

// Whatever is under the name, a file or a link (followed or not), the create is refused and
// nothing there changes.
TEST_F(PosixEntryCallsTest, AnExclusiveCreateOfAnExistingNameIsRefused) {
  const OpenRequest exclusive{FileAccess::Write, true, true, 0600};
  for (const char* name : {"file", "to-file", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs.OpenAt(held, name, exclusive), -EEXIST);
    EXPECT_EQ(fs.Open(dir.PathOf(name), exclusive), -EEXIST);
  }
  EXPECT_EQ(dir.Read("file"), "another program's");
  EXPECT_FALSE(dir.Exists("nowhere"));
  int made = fs.OpenAt(held, "new", exclusive);
  ASSERT_GE(made, 0);
  EXPECT_EQ(fs.Close(made), 0);
  EXPECT_EQ(fs.OpenAt(held, "new", exclusive), -EEXIST);
}

}  // namespace
}  // namespace orbendale
