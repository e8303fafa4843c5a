// The Win32 host's directory held open for a replacement: nobody renames it away while it is
// held, and its entries are created, listed, renamed and removed through the handle.
#include "host/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/path_calls.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

TEST(Win32FileSystemTest, HeldDirectoryStaysWhereItIsAndWorksThroughItsHandle) {
  TempDirectory dir;
  dir.MakeDirectory("D");
  dir.Write("D/CALLS.BBS", "old");
  FileSystem& fs = HostFileSystem();
  int held = HostPathCalls().OpenDirectory(dir.PathOf("D"));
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
  int lock = fs.Duplicate(temporary);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(fs.Close(temporary), 0);
  EXPECT_EQ(fs.RenameAt(held, ".CALLS.BBS.0123456789abcdef", "CALLS.BBS"), 0);
  EXPECT_EQ(fs.Close(lock), 0);
  EXPECT_EQ(dir.Read("D/CALLS.BBS"), "new");
  std::vector<std::string> names;
  EXPECT_EQ(fs.ReadDirectoryAt(held, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
  FileStatus status;
  EXPECT_EQ(fs.StatusAt(held, "CALLS.BBS", &status), 0);
  EXPECT_TRUE(status.isRegular);
  EXPECT_EQ(status.size, 3);
  EXPECT_EQ(fs.RemoveAt(held, "CALLS.BBS"), 0);
  EXPECT_EQ(fs.StatusAt(held, "CALLS.BBS", &status), -ENOENT);
  EXPECT_EQ(fs.Close(held), 0);
  EXPECT_TRUE(::MoveFileW(Wide(dir.PathOf("D")).c_str(), Wide(dir.PathOf("E")).c_str()));
}

// What the walk asks of an entry: one open of the entry itself, its kind and owner from that
// handle (Wine gives every file the running user), and the name its folder lists it by,
// however the name reached it (a short name, other letters' case).
TEST(Win32FileSystemTest, AnEntryOpenedItselfTellsItsKindOwnerAndListedName) {
  TempDirectory dir;
  dir.MakeDirectory("LongDirectoryName");
  dir.Write("Calls.bbs", "old");
  FileSystem& fs = HostFileSystem();
  int held = HostPathCalls().OpenDirectory(dir.path());
  ASSERT_GE(held, 0);
  wchar_t shortPath[MAX_PATH + 1];
  DWORD length =
      ::GetShortPathNameW(Wide(dir.PathOf("LongDirectoryName")).c_str(), shortPath, MAX_PATH + 1);
  ASSERT_GT(length, 0u);
  std::wstring wide(shortPath, length);
  std::string shortName(wide.begin() + static_cast<long>(wide.rfind(L'\\') + 1), wide.end());
  const struct {
    std::string name;
    bool directory;
    std::string listed;
  } cases[] = {
      {shortName, true, "LongDirectoryName"},
      {"longdirectoryname", true, "LongDirectoryName"},
      {"CALLS.BBS", false, "Calls.bbs"},
  };
  for (const auto& c : cases) {
    FileStatus status;
    int entry = fs.OpenEntryAt(held, c.name, &status);
    ASSERT_GE(entry, 0) << c.name;
    EXPECT_EQ(status.isDirectory, c.directory) << c.name;
    EXPECT_EQ(status.isRegular, !c.directory) << c.name;
    EXPECT_FALSE(status.isSymlink) << c.name;
    EXPECT_EQ(status.owner, fs.UserId()) << c.name;
    std::string listed;
    EXPECT_EQ(fs.EntryNameAt(held, c.name, &listed), 0) << c.name;
    EXPECT_EQ(listed, c.listed) << c.name;
    std::string target;
    EXPECT_EQ(fs.ReadLinkAt(entry, &target), -EINVAL) << c.name << ": no link";
    EXPECT_EQ(fs.Close(entry), 0);
    // Asked again without the entry just opened: from the folder's listing.
    int other = fs.OpenEntryAt(held, "Calls.bbs", &status);
    ASSERT_GE(other, 0);
    EXPECT_EQ(fs.Close(other), 0);
    EXPECT_EQ(fs.EntryNameAt(held, c.name, &listed), 0) << c.name;
    EXPECT_EQ(listed, c.listed) << c.name;
  }
  FileStatus status;
  EXPECT_EQ(fs.OpenEntryAt(held, "missing", &status), -ENOENT);
  EXPECT_EQ(fs.Close(held), 0);
}

}  // namespace
}  // namespace orbendale
