// A file system that reads from the host and keeps every change in memory: creations,
// writes, cuts, renames and removals are staged, and later reads see them. The host is never
// changed; the kernel is asked, through the write probe, whether each change would be
// allowed, so that a run on this file system takes the paths a real run takes.
//
// It is faithful to handles: a directory or entry handle holds a real host handle of what
// was opened (OpenDriveRoot, OpenEntryAt), every step relative to it goes to the host
// relative to that handle, and the changes are staged by the identity of the directory the
// handle holds, not by a path that another user could point elsewhere meanwhile. Nothing
// here ever waits: every host open is made without waiting, and a FIFO is never opened for
// writing (whether it has a reader is a setting: AssumeFifoReaders).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/write_probe.h"

namespace orbendale {

// One change a run made, in order; paths are the host paths as walked ("/bbs/CALLS.BBS").
struct StagedChange {
  enum class Kind { Create, OpenForWriting, Write, Truncate, Rename, Remove };
  Kind kind = Kind::Create;
  std::string path;
  std::string to;  // a rename's new name
};

class StagedFileSystem final : public FileSystem {
 public:
  StagedFileSystem(FileSystem& host, WriteProbe& probe);
  // Closes the host handles it opened.
  ~StagedFileSystem() override;
  StagedFileSystem(const StagedFileSystem&) = delete;
  StagedFileSystem& operator=(const StagedFileSystem&) = delete;

  const std::vector<StagedChange>& Changes() const { return changes_; }
  // Whether a FIFO opened for writing without waiting finds a reader (else ENXIO, as the
  // kernel answers). No FIFO is opened to find out: the check asks both ways. None unless set.
  void AssumeFifoReaders(bool readers) { fifoReaders_ = readers; }
  // The bytes of the file made or renamed into place in memory, or written where it lies, at
  // the entry of the held directory; nothing when no staged file is there.
  std::optional<std::string> StagedContentsAt(int directory, const std::string& name);
  // The host path of a held directory as its steps reached it, ending in "/" ("/bbs/out/"),
  // as the changes name it; empty for a handle that holds none.
  std::string DirectoryPath(int directory) const;
  // The same at a host path, walked by handles from its drive's root, no link followed.
  std::optional<std::string> StagedContents(const std::string& path);
  // The directory at a host path, walked by handles from its drive's root ("/", or "C:/"
  // where drives have roots of their own); a link on the way is -ELOOP. Returns the handle.
  int HoldDirectory(const std::string& path);
  // The probe's answers for the entry of a held directory: may this user open it for
  // writing; may it make and remove entries in the directory.
  int MayWriteAt(int directory, const std::string& name);
  int MayChangeDirectoryAt(int directory);

  // The file at the host path: its directory held as HoldDirectory does, then OpenAt.
  int Open(const std::string& path, const OpenRequest& request) override;
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t Write(int handle, const void* data, std::size_t size) override;
  int Truncate(int handle, std::int64_t length) override;
  int Status(int handle, FileStatus* status) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override;
  int WorkingDirectory(std::string* path) override;
  int ShortWorkingDirectory(std::string* path) override;
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override;
  // Of a file staged or a held directory.
  int Duplicate(int handle) override;
  int HoldWriteLock(int handle) override;
  int OpenDriveRoot(char drive) override;
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override;
  int ReadLinkAt(int link, std::string* target) override;
  int StatusAt(int directory, const std::string& name, FileStatus* status) override;
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override;
  int ReadDirectoryAt(int directory, std::vector<std::string>* names) override;
  // Unnamed files are not staged: the run then takes a named temporary file, which is.
  int OpenUnnamedAt(int directory, std::uint32_t mode) override;
  int LinkHandleAt(int handle, int directory, const std::string& name) override;
  int RenameAt(int directory, const std::string& from, const std::string& to) override;
  int RemoveAt(int directory, const std::string& name) override;
  // Nothing staged is on the disk, so a stopping signal has nothing to remove.
  void SetTemporaryName(int directory, const std::string& name) override;
  std::uint32_t UserId() override;
  // The host's rights, access lists and users: the check decides whose run it is as the run.
  bool OverridesPermissions() override;
  int AclWriters(int handle, std::vector<AclWriter>* writers) override;
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override;
  std::string AccountName(bool group, std::uint32_t id) override;
  int BecomeUser(std::uint32_t user, std::uint32_t group) override;
  // The host's drives, as the run finds them.
  std::string DriveRoot(char drive) override;
  // The host's names and matching, as the run meets them.
  HostTraits Traits() override;
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override;

 private:
  // A file whose bytes live in memory. Until it is first changed, a file that stands for a
  // host file reads the host's bytes through a handle of that very file.
  struct StagedFile {
    FileStatus status;
    std::string bytes;
    bool loaded = true;   // bytes are the contents
    int hostHandle = -1;  // the host file it stands for, open for reading, while not loaded
    bool fromHost = false;
  };
  struct StagedHandle {
    std::shared_ptr<StagedFile> file;
    FileAccess access = FileAccess::Read;
    std::int64_t position = 0;
    std::string path;  // as opened
  };
  // A host directory by its identity: what is staged in it is kept under it.
  struct DirectoryId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const DirectoryId&) const = default;
  };
  using EntryKey = std::pair<DirectoryId, std::string>;
  struct HeldDirectory {
    int host = -1;  // the host's handle of it
    DirectoryId id;
    std::string path;  // its host path as walked, ending in "/"
  };
  // Another entry opened itself: a host entry's handle, or a file staged there.
  struct HeldEntry {
    int host = -1;
    std::shared_ptr<StagedFile> staged;
  };

  StagedHandle* Find(int handle);
  const HeldDirectory* FindDirectory(int handle) const;
  std::shared_ptr<StagedFile> StagedAt(const EntryKey& key) const;
  // The status of a staged file, its size as its bytes are now.
  static FileStatus StatusOf(const StagedFile& file);
  // A status the host gave, with the size of a host file staged for writing.
  void Restage(FileStatus* status) const;
  int HoldHostDirectory(int hostHandle, std::string path);
  int OpenExisting(const HeldDirectory& directory, const std::string& name,
                   const OpenRequest& request, const FileStatus& status);
  int Create(const HeldDirectory& directory, const std::string& name, const OpenRequest& request);
  // The staged file that stands for the host file at the entry (one for every name of it).
  std::shared_ptr<StagedFile> HostFile(const HeldDirectory& directory, const std::string& name,
                                       FileStatus status);
  int AddHandle(std::shared_ptr<StagedFile> file, FileAccess access, const std::string& path);
  std::shared_ptr<StagedFile> NewFile(const FileStatus& status);
  int Load(StagedFile& file);
  void Note(StagedChange::Kind kind, const std::string& path, const std::string& to = {});

  FileSystem& host_;
  WriteProbe& probe_;
  bool fifoReaders_ = false;
  std::map<EntryKey, std::shared_ptr<StagedFile>> staged_;  // made or renamed in memory
  // Host files opened for writing, by device and inode: every name of one file is one file.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<StagedFile>> byIdentity_;
  std::set<EntryKey> removed_;  // host entries removed in memory
  std::map<int, StagedHandle> handles_;
  std::map<int, HeldDirectory> directories_;
  std::map<int, HeldEntry> entries_;
  std::set<int> hostHandles_;  // handed out to the caller: host files open for reading
  int nextHandle_;
  std::uint64_t nextInode_ = 1;
  std::vector<StagedChange> changes_;
  std::vector<std::shared_ptr<StagedFile>> files_;  // every file staged, for the destructor
};

}  // namespace orbendale
