// An in-memory FileSystem for tests: directories, files, symbolic and hard links, handles and
// file identities, with refusals injected on any operation.
//
// Paths are host paths ("/bbs/CALLS.BBS"); a relative path is taken from the working
// directory ("/" unless set). Names are case-sensitive, as on the host.
//
//   VirtualFileSystem fs;
//   fs.AddFile("/bbs/Users.dat", bytes);                  // makes /bbs as well
//   fs.Inject({FsOp::Write, "/bbs/CALLS.BBS", ENOSPC});    // every write there fails
//   fs.Inject({.op = FsOp::Write, .acceptBytes = 100});    // every write takes 100 bytes
//   fs.Inject({.op = FsOp::Close, .error = EIO, .skip = 1, .count = 1});  // the 2nd close
//   ... run the code under test on fs ...
//   EXPECT_EQ(fs.Calls(FsOp::Write), 6);
//   EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS"), expected);
//
// Operations relative to a directory handle (OpenEntryAt, StatusAt, OpenAt, RenameAt, ...)
// count as, and take the faults of, the path operation they stand for (PathStatus, Open,
// Rename, ...; ReadLinkAt is ReadLink of the link's path, OpenDriveRoot OpenDirectory), the
// path being the one the directory was opened under joined with the name; Sync of a directory
// handle counts as SyncDirectory. They work on the directory itself, wherever it has moved.
// BeforeEachCall runs an action before every call that can fail, so a test can change the
// tree (SwapEntries) between any two calls of the code under test.
//
// Behaviour as on a POSIX host: a close releases the handle even when it reports a failure;
// opening a directory for writing is EISDIR; a file without write permission (mode) refuses
// a write open with EACCES, and a directory without it refuses a new entry; Truncate does not
// move a handle's position; Write writes at the position and moves it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "support/path_calls.h"

namespace orbendale {

enum class FsOp {
  Open,    // every open
  Create,  // only an open that creates a missing file
  ReadAt,
  Write,
  Truncate,
  Status,
  Sync,
  Close,
  ReadLockConflict,
  PathStatus,
  ReadDirectory,
  ReadLink,
  WorkingDirectory,
  Rename,         // RenameAt; matches either path
  Remove,         // RemoveAt
  SyncDirectory,  // Sync of a directory handle
  SetModeAndOwner,
  OpenUnnamed,  // OpenUnnamedAt
  LinkHandle,   // LinkHandleAt
  HoldWriteLock,
  Duplicate,
  OpenDirectory,
};

struct Fault {
  FsOp op = FsOp::Open;
  // The path, or for a handle operation the path the handle was opened under (made absolute,
  // "." and ".." taken away, links not followed; "<directory>/(unnamed)" for a file made by
  // OpenUnnamed, linked or not); empty for every path. OpenUnnamed matches the directory.
  std::string path{};
  int error = EIO;  // errno the operation returns, as -error
  int skip = 0;     // matching calls that succeed before the fault strikes
  int count = -1;   // how many calls it strikes; -1 for every later one
  // Write only: when not negative, the write takes at most this many bytes and succeeds
  // instead of failing: a short write.
  std::int64_t acceptBytes = -1;
};

class VirtualFileSystem final : public FileSystem, public PathCalls {
 public:
  VirtualFileSystem();

  // Setting up. Missing parent directories are made (mode 0755).
  void AddDirectory(std::string_view path, std::uint32_t mode = 0755);
  void AddFile(std::string_view path, std::string_view bytes, std::uint32_t mode = 0644);
  void AddSymlink(std::string_view path, std::string_view target);
  // A character device: it takes writes (kept, for Contents) and cannot be cut.
  void AddDevice(std::string_view path);
  void AddHardLink(std::string_view existing, std::string_view path);
  void SetWorkingDirectory(std::string_view path);
  // Another program holds a lock on the file: ReadLockConflict reports 1.
  void HoldLock(std::string_view path);
  // Owner and group of an entry (links not followed), as another user's file would have.
  void SetOwner(std::string_view path, std::uint32_t owner, std::uint32_t group = 0);
  // The user the process runs as (UserId); 0, root, unless set.
  void SetUserId(std::uint32_t user) { userId_ = user; }
  // Whether the process passes over permissions (OverridesPermissions); not unless set.
  void SetOverridesPermissions(bool overrides) { overrides_ = overrides; }
  // The users and groups the entry's access list lets write it (AclWriters); links not
  // followed. Error: AclWriters of the entry fails with it.
  void SetAcl(std::string_view path, std::vector<AclWriter> writers, int error = 0);
  // The users of the group (GroupMembers); a group not set has none.
  void SetGroupMembers(std::uint32_t group, std::vector<std::uint32_t> users) {
    groups_[group] = std::move(users);
  }
  // BecomeUser fails with EPERM, as without the right to change users.
  void RefuseUserChange() { userChange_ = false; }
  // The user and group BecomeUser made the process, when it did.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> BecameUser() const { return became_; }
  // No unnamed files here: OpenUnnamed reports EOPNOTSUPP.
  void RefuseUnnamed() { unnamedFiles_ = false; }
  // What the host's names and opens do beyond POSIX (Traits); none unless set.
  void SetTraits(HostTraits traits) { traits_ = traits; }
  void Inject(Fault fault);
  // Runs the action before every later call that can fail, with the call's number (as for
  // FailCall), its operation and its path (as a Fault has it); the action may change the
  // tree. Empty: none.
  void BeforeEachCall(std::function<void(int call, FsOp op, const std::string& path)> action) {
    beforeEachCall_ = std::move(action);
  }
  // Exchanges the entries at the two paths (links not followed), as renameat2 with
  // RENAME_EXCHANGE does. Not a call.
  void SwapEntries(std::string_view first, std::string_view second);
  // Removes the entry (links not followed). Not a call.
  void RemoveEntry(std::string_view path);
  // Sets the entry's mode bits (links not followed). Not a call.
  void SetMode(std::string_view path, std::uint32_t mode);
  // The call-th FileSystem call that can fail (counting from 0, every operation alike)
  // fails with the error, and with everyLater every call after it too.
  void FailCall(int call, int error, bool everyLater);

  // Looking at the result. Links are followed.
  bool Exists(std::string_view path) const;
  // The bytes of the file or device; nothing when there is no such file.
  std::optional<std::string> Contents(std::string_view path) const;
  // The names in the directory, in order of making; empty when it is none. Not a call.
  std::vector<std::string> Entries(std::string_view path) const;
  // Calls made of the operation, failed ones included.
  int Calls(FsOp op) const;
  // Calls of every operation that can fail, failed ones included.
  int AllCalls() const { return allCalls_; }
  // The byte counts offered by every Write call, in order.
  const std::vector<std::size_t>& WriteSizes() const { return writeSizes_; }
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  // How often the file at the path (links followed) was opened, by any operation.
  int OpenCount(std::string_view path) const;
  // True while this program holds a write lock on the file at the path (HoldWriteLock).
  bool HoldsWriteLock(std::string_view path) const;
  // The temporary name last given by SetTemporaryName, joined to the path its directory was
  // opened under; empty when none.
  const std::string& TemporaryName() const { return temporaryName_; }
  // Every entry below the directory, as absolute paths, in order of making.
  std::vector<std::string> List(std::string_view directory = "/") const;

  // FileSystem.
  int Open(const std::string& path, const OpenRequest& request) override;
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t Write(int handle, const void* data, std::size_t size) override;
  int Truncate(int handle, std::int64_t length) override;
  int Status(int handle, FileStatus* status) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override;
  int PathStatus(const std::string& path, bool followLinks, FileStatus* status) override;
  int ReadDirectory(const std::string& path, std::vector<std::string>* names) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int WorkingDirectory(std::string* path) override;
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override;
  int Duplicate(int handle) override;
  int HoldWriteLock(int handle) override;
  int OpenDirectory(const std::string& path) override;
  int OpenDriveRoot(char drive) override;
  // Counts as, and takes the faults of, PathStatus of the entry.
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override;
  // Counts as, and takes the faults of, ReadLink of the link's path.
  int ReadLinkAt(int link, std::string* target) override;
  int StatusAt(int directory, const std::string& name, FileStatus* status) override;
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override;
  int ReadDirectoryAt(int directory, std::vector<std::string>* names) override;
  int OpenUnnamedAt(int directory, std::uint32_t mode) override;
  int LinkHandleAt(int handle, int directory, const std::string& name) override;
  int RenameAt(int directory, const std::string& from, const std::string& to) override;
  int RemoveAt(int directory, const std::string& name) override;
  void SetTemporaryName(int directory, const std::string& name) override;
  std::uint32_t UserId() override { return userId_; }
  HostTraits Traits() override { return traits_; }
  bool OverridesPermissions() override { return overrides_; }
  int AclWriters(int handle, std::vector<AclWriter>* writers) override;
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override;
  // The user and its group only, as for a user without an entry; no more rights after it.
  int BecomeUser(std::uint32_t user, std::uint32_t group) override;

 private:
  enum class Kind { File, Directory, Symlink, Device };
  struct Node {
    Kind kind = Kind::File;
    std::string bytes;                                 // a file's contents, a link's target
    std::vector<std::pair<std::string, int>> entries;  // a directory's, in order of making
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool locked = false;      // by another program
    int lockDescription = 0;  // the open file of this program that holds a write lock
    int opens = 0;
    std::vector<AclWriter> acl;
    int aclError = 0;
  };
  struct Handle {
    int node = 0;
    FileAccess access = FileAccess::Read;
    std::int64_t position = 0;
    std::string path;
    int description = 0;     // the open file: shared by duplicated handles, and their locks
    bool entryOnly = false;  // OpenEntryAt's handle of a non-directory: no reads or writes
  };
  // Where a path leads: the node, or with error ENOENT for a missing last part, the
  // directory that would hold it.
  struct Walk {
    int error = 0;
    int node = -1;
    int parent = -1;
    std::string name{};
  };

  std::string Absolute(std::string_view path) const;
  Walk Lookup(std::string_view path, bool followFinal) const;
  int MakeNode(Kind kind, std::uint32_t mode);
  int EnsureDirectory(std::string_view path);
  void Link(int directory, const std::string& name, int node);
  void Unlink(int directory, const std::string& name);
  void FillStatus(int node, FileStatus* status) const;
  // The injected failure for the call, 0 when none strikes; counts the call. A fault with a
  // path strikes a call on either path (Rename has two).
  int FaultFor(FsOp op, const std::string& path, std::int64_t* acceptBytes = nullptr,
               const std::string& otherPath = "");
  Handle* FindHandle(int handle);
  // The directory handle's node and the path for its entry's faults; nullptr when the
  // handle is not a directory's.
  Handle* FindDirectory(int handle, const std::string& name, std::string* path);
  // The entry of the directory: the walk of a path whose last part it is.
  Walk EntryOf(int directory, const std::string& name) const;
  // The directory that lists the directory node ("..": the root's is the root).
  int ParentOf(int directory) const;
  // The handle, unless it is only an entry's (OpenEntryAt) or none.
  Handle* FindOpenFile(int handle);
  int OpenWalk(const Walk& walk, const std::string& absolute, const OpenRequest& request);
  int AddHandle(int node, FileAccess access, const std::string& path);
  // A path that reaches the node from the root, links not taken; empty when none does.
  std::string PathOf(int node) const;

  std::vector<Node> nodes_;  // node id = index; 0 is unused, 1 is the root
  std::map<int, Handle> handles_;
  int nextHandle_ = 3;
  std::string workingDirectory_ = "/";
  std::vector<Fault> faults_;
  std::map<FsOp, int> calls_;
  std::vector<std::size_t> writeSizes_;
  std::uint32_t userId_ = 0;
  int allCalls_ = 0;
  int failCall_ = -1;
  int failError_ = 0;
  bool failEveryLater_ = false;
  bool unnamedFiles_ = true;
  HostTraits traits_;
  bool overrides_ = false;
  bool userChange_ = true;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> became_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> groups_;
  std::string temporaryName_;
  std::function<void(int, FsOp, const std::string&)> beforeEachCall_;
};

}  // namespace orbendale
