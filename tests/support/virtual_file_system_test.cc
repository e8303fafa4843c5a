/*
 * Drives the in-memory file system through paths and handles, checking results, stored contents
 * and call records. Calls that fail give a negated errno value, as -ENOENT, while good ones give
 * 0, a handle or a byte count. Each test builds its own file system, so faults, handles and
 * counters never carry over.
 */
#include "support/virtual_file_system.h"

#include <gtest/gtest.h>

namespace orbendale {
namespace {

// The second field lets Open make a missing file: "/OUT" opens with it, while "/bbs/MISSING"
// without it gives -ENOENT.
const OpenRequest kCreate{FileAccess::Write, true};

TEST(VirtualFileSystemTest, WritesTruncatesAndReads) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/CALLS.BBS", "old contents");
  int handle = fs.Open("/bbs/CALLS.BBS", OpenRequest{FileAccess::ReadWrite});
  ASSERT_GE(handle, 0);
  EXPECT_EQ(fs.Truncate(handle, 0), 0);
  EXPECT_EQ(fs.Write(handle, "new", 3), 3);
  char buffer[8] = {};
  // Eight bytes are asked for from offset 1 of a three-byte file, so only the 2 that remain come
  // back.
  EXPECT_EQ(fs.ReadAt(handle, buffer, sizeof buffer, 1), 2);
  EXPECT_EQ(std::string(buffer, 2), "ew");
  EXPECT_EQ(fs.Close(handle), 0);
  EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS"), "new");
  EXPECT_EQ(fs.Calls(FsOp::Write), 1);
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST(VirtualFileSystemTest, RefusesAsAPosixHostDoes) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/READONLY.DAT", "x", 0444);
  fs.AddDirectory("/locked", 0555);
  EXPECT_EQ(fs.Open("/bbs/READONLY.DAT", OpenRequest{FileAccess::Write}), -EACCES);
  // "/bbs" was never added by itself: AddFile made it as the parent of READONLY.DAT.
  EXPECT_EQ(fs.Open("/bbs", OpenRequest{FileAccess::Write}), -EISDIR);
  EXPECT_EQ(fs.Open("/bbs/MISSING", OpenRequest{FileAccess::Write}), -ENOENT);
  EXPECT_EQ(fs.Open("/nowhere/X", kCreate), -ENOENT);
  EXPECT_EQ(fs.Open("/bbs/READONLY.DAT/X", kCreate), -ENOTDIR);
  EXPECT_EQ(fs.Open("/locked/X", kCreate), -EACCES);
  // Mode 0444 would allow reading, so the refusal comes from the last field, which demands that
  // the file be new.
  EXPECT_EQ(fs.Open("/bbs/READONLY.DAT", OpenRequest{FileAccess::Read, true, true}), -EEXIST);
}

TEST(VirtualFileSystemTest, FaultsStrikeAfterTheirSkipForTheirCount) {
  VirtualFileSystem fs;
  // The first write passes, the second fails and the third passes again, which leaves "ac" in the
  // file.
  fs.Inject({.op = FsOp::Write, .path = "/OUT", .error = ENOSPC, .skip = 1, .count = 1});
  // With no path given, the fault strikes the close of "/OUT" as well.
  fs.Inject({.op = FsOp::Close, .error = EIO});
  int handle = fs.Open("/OUT", kCreate);
  EXPECT_EQ(fs.Write(handle, "a", 1), 1);
  EXPECT_EQ(fs.Write(handle, "b", 1), -ENOSPC);
  EXPECT_EQ(fs.Write(handle, "c", 1), 1);
  EXPECT_EQ(fs.Close(handle), -EIO);
  EXPECT_EQ(fs.OpenHandles(), 0);  // released all the same
  EXPECT_EQ(fs.Contents("/OUT"), "ac");
  // The refused write is recorded too: three sizes, though only two bytes were stored.
  EXPECT_EQ(fs.WriteSizes(), (std::vector<std::size_t>{1, 1, 1}));
}

TEST(VirtualFileSystemTest, ShortWritesAndCreateFaults) {
  VirtualFileSystem fs;
  // No error is set, so the write succeeds short: 2 of the 6 bytes are taken and 2 is returned.
  fs.Inject({.op = FsOp::Write, .acceptBytes = 2});
  fs.Inject({.op = FsOp::Create, .path = "/NEW", .error = ENOSPC});
  fs.AddFile("/OLD", "");
  // A path without a leading slash is resolved from the root, so this opens "/OLD".
  int handle = fs.Open("OLD", OpenRequest{FileAccess::Write});
  EXPECT_EQ(fs.Write(handle, "abcdef", 6), 2);
  EXPECT_EQ(fs.Contents("/OLD"), "ab");
  EXPECT_EQ(fs.Open("/NEW", kCreate), -ENOSPC);
  EXPECT_FALSE(fs.Exists("/NEW"));
}

TEST(VirtualFileSystemTest, LinksShareTheFileAndItsIdentity) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/Users.dat", "u");
  fs.AddSymlink("/bbs/current", "/bbs/Users.dat");
  fs.AddHardLink("/bbs/Users.dat", "/backup/USERS.DAT");
  fs.AddSymlink("/loop", "/loop");
  FileStatus a, b, c, link;
  ASSERT_EQ(fs.PathStatus("/bbs/Users.dat", true, &a), 0);
  ASSERT_EQ(fs.PathStatus("/bbs/current", true, &b), 0);
  ASSERT_EQ(fs.PathStatus("/backup/USERS.DAT", true, &c), 0);
  // With false the link itself is described instead of the file it leads to.
  ASSERT_EQ(fs.PathStatus("/bbs/current", false, &link), 0);
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ(a.inode, c.inode);
  EXPECT_TRUE(link.isSymlink);
  EXPECT_EQ(fs.Open("/loop", OpenRequest{}), -ELOOP);
  std::string target;
  EXPECT_EQ(fs.ReadLink("/bbs/current", &target), 0);
  EXPECT_EQ(target, "/bbs/Users.dat");
}

}  // namespace
}  // namespace orbendale
