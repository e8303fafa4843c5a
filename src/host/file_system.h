// The file system as the run sees it. Everything above the host layer reaches files only
// through this interface, so tests can run on an in-memory file system and inject refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbendale {

enum class FileAccess { Read, Write, ReadWrite };

struct OpenRequest {
  FileAccess access = FileAccess::Read;
  bool create = false;     // create the file when it is missing
  bool exclusive = false;  // with create: fail when it exists
  std::uint32_t mode = 0666;
};

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
};

// Every operation returns a non-negative result on success and -errno on failure, so callers
// can tell the reasons for a refusal apart.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Returns a handle.
  virtual int Open(const std::string& path, const OpenRequest& request) = 0;
  // Reads up to size bytes at offset; returns the count read (0 at the end of the file).
  virtual std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) = 0;
  // Writes at the handle's position with one system write; returns the count taken.
  virtual std::int64_t Write(int handle, const void* data, std::size_t size) = 0;
  virtual int Truncate(int handle, std::int64_t length) = 0;
  virtual int Status(int handle, FileStatus* status) = 0;
  virtual int Sync(int handle) = 0;
  virtual int Close(int handle) = 0;
  // Returns 1 when another process holds a lock that conflicts with reading the range,
  // 0 when none does.
  virtual int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) = 0;

  // lstat (followLinks false) or stat of a path.
  virtual int PathStatus(const std::string& path, bool followLinks, FileStatus* status) = 0;
  virtual int ReadDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  virtual int WorkingDirectory(std::string* path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int SyncDirectory(const std::string& path) = 0;
  virtual int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                              std::uint32_t group) = 0;

  // The host directory that is the root of DOS drive A: to Z: (the letter in upper case),
  // ending in "/"; empty when the host has no such drive. A host without drive letters of
  // its own has drive C: only: its root directory.
  virtual std::string DriveRoot(char drive) { return drive == 'C' ? "/" : std::string(); }
};

// The host's own file system.
FileSystem& HostFileSystem();

}  // namespace orbendale
