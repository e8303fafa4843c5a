// A file system that reads from the host and keeps every change in memory: creations,
// writes, cuts, renames and removals are staged, and later reads see them. The host is never
// changed; the kernel is asked, through the write probe, whether each change would be
// allowed, so that a run on this file system takes the paths a real run takes.
#pragma once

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

// One change a run made, in order.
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
  // The bytes of a file made or renamed into place in memory at the path; nothing when the
  // path holds no staged file.
  std::optional<std::string> StagedContents(const std::string& path);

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
  int ShortWorkingDirectory(std::string* path) override;
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override;
  int Duplicate(int handle) override;
  int HandlePath(int handle, std::string* path) override;
  int HoldWriteLock(int handle) override;
  // A directory handle stands for the directory's path: the host does not change while the
  // check runs, so the path reaches the same directory throughout.
  int OpenDirectory(const std::string& path) override;
  int OpenDriveRoot(char drive) override;
  // An entry's handle stands for the entry's path, as a directory handle does.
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

  // The staged rename and removal of host paths that the operations in a directory make.
  int Rename(const std::string& from, const std::string& to);
  int Remove(const std::string& path);
  std::uint32_t UserId() override;
  // The host's drives, as the run finds them.
  std::string DriveRoot(char drive) override;
  // The host's names and matching, as the run meets them.
  HostTraits Traits() override;
  int EntryName(const std::string& directory, const std::string& name, std::string* entry) override;
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override;

 private:
  // A file whose bytes live in memory. Until it is first changed, a file that stands for a
  // host file reads the host's bytes.
  struct StagedFile {
    FileStatus status;
    std::string bytes;
    bool loaded = true;    // bytes are the contents
    std::string hostPath;  // the host file it stands for; empty for a new file
    int hostHandle = -1;   // open for reading the host's bytes, while not loaded
  };
  struct StagedHandle {
    std::shared_ptr<StagedFile> file;
    FileAccess access = FileAccess::Read;
    std::int64_t position = 0;
    std::string path;  // as opened
  };

  StagedHandle* Find(int handle);
  std::shared_ptr<StagedFile> AtPath(const std::string& path) const;
  int OpenExisting(const std::string& path, const OpenRequest& request, const FileStatus& status);
  int Create(const std::string& path, const OpenRequest& request);
  int AddHandle(std::shared_ptr<StagedFile> file, FileAccess access, const std::string& path);
  std::shared_ptr<StagedFile> NewFile(const FileStatus& status, const std::string& hostPath);
  int HostHandleFor(StagedFile& file);
  int Load(StagedFile& file);
  void Note(StagedChange::Kind kind, const std::string& path, const std::string& to = {});
  // The path of the entry in the held directory; false when the handle holds none.
  bool EntryPath(int directory, const std::string& name, std::string* path) const;

  FileSystem& host_;
  WriteProbe& probe_;
  std::map<std::string, std::shared_ptr<StagedFile>> byPath_;  // made or renamed in memory
  // Host files opened for writing, by device and inode: every name of one file is one file.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<StagedFile>> byIdentity_;
  std::set<std::string> removed_;  // host paths removed in memory
  std::map<int, StagedHandle> handles_;
  std::map<int, std::string> directories_;  // directory handles: the path each was opened by
  std::map<int, std::string> entries_;      // other entries' handles (OpenEntryAt): their paths
  std::set<int> hostHandles_;               // handed out to the caller: host files open for reading
  int nextHandle_;
  std::uint64_t nextInode_ = 1;
  std::vector<StagedChange> changes_;
  std::vector<std::shared_ptr<StagedFile>> files_;  // every file staged, for the destructor
};

}  // namespace orbendale
