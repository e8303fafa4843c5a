// A handle the Win32 host opens to a device (NUL) tells no plain file: such a bulletin is
// written in place, never replaced by a rename.
#include <gtest/gtest.h>

#include <string>

#include "host/file_system.h"
#include "runtime/files/replacement_file.h"

namespace orbendale {
namespace {

TEST(Win32DeviceHandleTest, AHandleOfNulIsNoPlainFile) {
  FileSystem& fs = HostFileSystem();
  for (const char* name : {"NUL", "//./NUL"}) {
    SCOPED_TRACE(name);
    int handle = fs.Open(name, OpenRequest{.access = FileAccess::Write});
    ASSERT_GE(handle, 0);
    FileStatus status;
    ASSERT_EQ(fs.Status(handle, &status), 0);
    EXPECT_FALSE(status.isRegular);
    EXPECT_FALSE(status.isDirectory || status.isSymlink);
    EXPECT_EQ(status.linkCount, 1u);
    EXPECT_FALSE(ReplacesAtomically(status));
    EXPECT_EQ(fs.Write(handle, "bytes", 5), 5);
    EXPECT_EQ(fs.Sync(handle), 0);
    EXPECT_EQ(fs.ReadLockConflict(handle, 0, 0), 0);
    EXPECT_EQ(fs.Close(handle), 0);
  }
}

}  // namespace
}  // namespace orbendale
