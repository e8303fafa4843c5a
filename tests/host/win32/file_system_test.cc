// The Win32 host's directory held open for a replacement: nobody renames it away while it is
// held, and its entries are created, listed, renamed and removed through the handle; what an
// entry opened itself tells, and a file's identity however the run reaches it.
#include "host/file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/held_handle.h"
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

// The identity Windows gives the file opened by its path: its volume's serial number and its
// file index.
FileStatus IdentityByPath(const std::string& path) {
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info))
      << path;
  ::CloseHandle(handle);
  return FileStatus{.device = info.dwVolumeSerialNumber,
                    .inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// A file is known by that identity however the run reaches it: through the folders of a walk
// from the drive's root (the second walk's from the root the first one held), by a look at
// the entry, by the file opened there, and by a second handle of it.
TEST(Win32FileSystemTest, AFileHasItsVolumeAndIndexHoweverItIsReached) {
  TempDirectory dir;
  dir.MakeDirectory("D");
  dir.Write("D/USERS.DAT", "users");
  const FileStatus root = IdentityByPath(dir.path().substr(0, 3));
  const FileStatus folder = IdentityByPath(dir.PathOf("D"));
  const FileStatus file = IdentityByPath(dir.PathOf("D/USERS.DAT"));
  FileSystem& fs = HostFileSystem();
  for (int walk = 1; walk <= 2; ++walk) {
    SCOPED_TRACE(walk);
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dir.path()[0])));
    HeldHandle driveRoot(fs, fs.OpenDriveRoot(drive));
    ASSERT_TRUE(driveRoot);
    HeldHandle held(fs, HostPathCalls().OpenDirectory(dir.PathOf("D")));
    ASSERT_TRUE(held);
    FileStatus rootStatus, folderStatus, entry, looked, opened, second;
    ASSERT_EQ(fs.Status(driveRoot.Get(), &rootStatus), 0);
    ASSERT_EQ(fs.Status(held.Get(), &folderStatus), 0);
    HeldHandle entryHandle(fs, fs.OpenEntryAt(held.Get(), "users.dat", &entry));
    ASSERT_TRUE(entryHandle);
    ASSERT_EQ(fs.StatusAt(held.Get(), "USERS.DAT", &looked), 0);
    HeldHandle openedHandle(fs, fs.OpenAt(held.Get(), "USERS.DAT", OpenRequest{}));
    ASSERT_TRUE(openedHandle);
    ASSERT_EQ(fs.Status(openedHandle.Get(), &opened), 0);
    HeldHandle secondHandle(fs, fs.Duplicate(openedHandle.Get()));
    ASSERT_TRUE(secondHandle);
    ASSERT_EQ(fs.Status(secondHandle.Get(), &second), 0);
    const struct {
      const char* what;
      const FileStatus& status;
      const FileStatus& expected;
    } cases[] = {
        {"the drive's root", rootStatus, root}, {"the held folder", folderStatus, folder},
        {"the entry opened", entry, file},      {"the entry looked at", looked, file},
        {"the file opened", opened, file},      {"its second handle", second, file},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.status.device, c.expected.device) << c.what;
      EXPECT_EQ(c.status.inode, c.expected.inode) << c.what;
    }
    EXPECT_EQ(entry.size, 5) << "the entry's own status, not its folder's";
    EXPECT_EQ(opened.owner, fs.UserId());
  }
}

}  // namespace
}  // namespace orbendale
