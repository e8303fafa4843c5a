// The Win32 host's directory held open for a replacement: nobody renames it away while it is
// held, and its entries are created, listed, renamed and removed through the handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "support/end_to_end.h"

namespace orbendale {
namespace {

// Takes one directory handle through a whole replacement: a temporary entry is created, written
// and renamed over the old file, then the result is listed, queried and removed. MoveFileW on D
// must fail before these steps and succeed after the last Close, which ties the refusal to the
// open handle. Wide widens byte by byte, so it suits ASCII paths only.
std::wstring Wide(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
  return wide;
}

TEST(Win32FileSystemTest, HeldDirectoryStaysWhereItIsAndWorksThroughItsHandle) {
  TempDirectory dir;
  dir.MakeDirectory("D");
  dir.Write("D/CALLS.BBS", "old");
  FileSystem& fs = HostFileSystem();
  int held = fs.OpenDirectory(dir.PathOf("D"));
  ASSERT_GE(held, 0);
  EXPECT_FALSE(::MoveFileW(Wide(dir.PathOf("D")).c_str(), Wide(dir.PathOf("E")).c_str()))
      << "a held directory was renamed";
  int temporary = fs.OpenAt(held, ".CALLS.BBS.0123456789abcdef",
                            OpenRequest{FileAccess::Write, true, true, 0600});
  ASSERT_GE(temporary, 0);
  EXPECT_EQ(fs.OpenAt(held, ".CALLS.BBS.0123456789abcdef",
                      OpenRequest{FileAccess::Write, true, true, 0600}),
            -EEXIST);
  EXPECT_EQ(fs.Write(temporary, "new", 3), 3);
  // The duplicate keeps the file open after temporary is closed, so the rename runs on an entry
  // still in use.
  int lock = fs.Duplicate(temporary);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(fs.Close(temporary), 0);
  EXPECT_EQ(fs.RenameAt(held, ".CALLS.BBS.0123456789abcdef", "CALLS.BBS"), 0);
  EXPECT_EQ(fs.Close(lock), 0);
  EXPECT_EQ(dir.Read("D/CALLS.BBS"), "new");
  std::vector<std::string> names;
  EXPECT_EQ(fs.ReadDirectoryAt(held, &names), 0);
  // The temporary name must be gone, and "." and ".." are not reported.
  EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
  FileStatus status;
  EXPECT_EQ(fs.StatusAt(held, "CALLS.BBS", &status), 0);
  EXPECT_TRUE(status.isRegular);
  // "old" is 3 bytes too, so only the Read above proves the replacement.
  EXPECT_EQ(status.size, 3);
  EXPECT_EQ(fs.RemoveAt(held, "CALLS.BBS"), 0);
  EXPECT_EQ(fs.StatusAt(held, "CALLS.BBS", &status), -ENOENT);
  EXPECT_EQ(fs.Close(held), 0);
  EXPECT_TRUE(::MoveFileW(Wide(dir.PathOf("D")).c_str(), Wide(dir.PathOf("E")).c_str()));
}

}  // namespace
}  // namespace orbendale
