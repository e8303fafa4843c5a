// The file system as the run sees it: everything above the host layer reaches files only
// through this interface. The host's own is HostFileSystem() (host/posix/file_system.cc,
// host/win32/file_system.cc); tests run on tests/support/virtual_file_system.h.
//
// Every operation returns a non-negative result on success and -errno on failure; the run
// maps the errno values through one table (runtime/files/host_errors.cc). Only the values
// callers branch on are named here. Paths are host paths, relative ones taken from the
// working directory. An operation blocks only where it says so.
#pragma once

#include <cerrno>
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
  // Never wait: a FIFO's open not for its other end, a FIFO's or device's I/O not (EAGAIN).
  bool nonBlocking = false;
};

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  // The twelve permission, set-id and sticky bits; Windows carries DOS attributes above them.
  std::uint32_t mode = 0;
  // The type as POSIX S_IFMT bits (FIFO, socket, device...); 0 where the host has none.
  std::uint32_t typeBits = 0;
  // A FIFO (named pipe): its open for writing alone waits for a reader.
  bool IsFifo() const { return typeBits == 0010000; }
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint64_t linkCount = 0;  // names (hard links) the file has
};

// What a host's names and opens do beyond what a POSIX host does.
struct HostTraits {
  // Names that reach devices in every folder, with any extension (Windows: CON, PRN, AUX,
  // NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$): no file can have them.
  bool reservedDeviceNames = false;
  // An open says what others may do meanwhile, refused on a conflict (Windows' share modes).
  bool sharingByOpen = false;
  // Who may write a file is in its access list alone: its mode bits name nobody (Windows).
  bool writersInAclOnly = false;
};

// A user or group that a file's access list lets write it, besides its owner and, where the
// mode bits tell, its group and everybody (FileSystem::AclWriters).
struct AclWriter {
  bool group = false;
  std::uint32_t id = 0;  // a user or group number; on Windows an owner number
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Handles of open files.
  //
  // Opens the path, following links as the kernel does: only for a file a user names on a
  // command line (orbendale-view). Blocks on a FIFO without its other end, or a device
  // whose open waits: look at the path's status first.
  virtual int Open(const std::string& path, const OpenRequest& request) = 0;
  // Reads up to size bytes at offset, the position unmoved; 0 at the end of the file (a short
  // count is not the end). Blocks only while the disk delivers.
  virtual std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) = 0;
  // One system write at the position, which moves; may take fewer than size bytes. Blocks
  // while a FIFO or terminal on the handle is full.
  virtual std::int64_t Write(int handle, const void* data, std::size_t size) = 0;
  // Cuts or extends the file to length bytes; the position stays. Does not block.
  virtual int Truncate(int handle, std::int64_t length) = 0;
  // The status of the open file (fstat). Does not block.
  virtual int Status(int handle, FileStatus* status) = 0;
  // Flushes data and metadata to the medium; of a directory, its entries (-EINVAL where the
  // host has no such flush). Blocks until the medium has them.
  virtual int Sync(int handle) = 0;
  // Releases the handle, also when it reports a failure (never close it again). May wait
  // while a device drains its output; a disk file's close does not block.
  virtual int Close(int handle) = 0;
  // 1 when another process holds a lock that conflicts with reading the range (length 0: to
  // the end), else 0; the lock is only tested. Does not block.
  virtual int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) = 0;
  // Sets owner and group, then all twelve mode bits (set-id bits a chown clears come back);
  // -EPERM or -EACCES when the process may not give them. Does not block.
  virtual int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                              std::uint32_t group) = 0;
  // Another handle of the same open file, sharing its position and locks. Does not block.
  virtual int Duplicate(int handle) = 0;
  // A write lock on the whole file while a handle of it is open; -EAGAIN when another holds
  // one, -ENOLCK or -EINVAL where the file system has no locks. Does not block.
  virtual int HoldWriteLock(int handle) = 0;

  // Directories held open: names are single entries of the directory the handle holds,
  // whatever is renamed above it meanwhile (the walk: runtime/files/host_walk.h).
  //
  // The held root of DOS drive A: to Z:; -ENODEV for a drive the host has not. Does not block.
  virtual int OpenDriveRoot(char drive) = 0;
  // Opens the entry itself, a link never followed, and fills its status from that handle
  // (-ENOENT, -ENOTDIR). A directory's handle lists it where the run may read it; any other
  // serves Status, ReadLinkAt and Close only. Never blocks.
  virtual int OpenEntryAt(int directory, const std::string& name, FileStatus* status) = 0;
  // The text of the link OpenEntryAt opened (-EINVAL: no link). Does not block.
  virtual int ReadLinkAt(int link, std::string* target) = 0;
  // The status of the entry itself, a link not followed. Never blocks.
  virtual int StatusAt(int directory, const std::string& name, FileStatus* status) = 0;
  // Opens or creates the entry as Open does, a link there never followed (-ELOOP; -EEXIST
  // for an exclusive create). Blocks as Open does, unless nonBlocking.
  virtual int OpenAt(int directory, const std::string& name, const OpenRequest& request) = 0;
  // The directory's entries, without "." and "..", in the host's order. Does not block.
  virtual int ReadDirectoryAt(int directory, std::vector<std::string>* names) = 0;
  // A new file for writing that no name reaches, with the mode (umask applied); -EOPNOTSUPP,
  // -EISDIR or -EINVAL where the file system has none. Does not block.
  virtual int OpenUnnamedAt(int directory, std::uint32_t mode) = 0;
  // One more name for the handle's file, never replacing one (-EEXIST). Does not block.
  virtual int LinkHandleAt(int handle, int directory, const std::string& name) = 0;
  // Renames from over to atomically, a link at to replaced, not followed. Does not block.
  virtual int RenameAt(int directory, const std::string& from, const std::string& to) = 0;
  // Removes the entry, never a directory (-ENOENT: gone already). Does not block.
  virtual int RemoveAt(int directory, const std::string& name) = 0;
  // The name, as the directory lists it, of the entry a name reaches there (the host's own
  // matching: Windows folds case and takes short names). Does not block.
  virtual int EntryNameAt(int, const std::string& name, std::string* entry) {
    *entry = name;
    return 0;
  }

  // The process.
  //
  // Names the process's one temporary file on disk (empty name: none): while it is named,
  // SIGTERM, SIGHUP, SIGINT and SIGQUIT remove it and end the process with status 0.
  virtual void SetTemporaryName(int directory, const std::string& name) = 0;
  // The effective user, whose rights the file system applies.
  virtual std::uint32_t UserId() = 0;
  // Whether the process passes over file permissions: effective user 0, or a right that
  // reads, searches or writes past them (Linux: CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
  // CAP_FOWNER); on Windows an elevated token. Does not block.
  virtual bool OverridesPermissions() { return false; }
  // The users and groups the access list of the handle's file lets write it, beyond what its
  // mode bits tell (POSIX: the named entries that grant write through the mask; Windows:
  // every entry that grants a write, delete or change of rights, but the system's owners).
  // None where the file system keeps no access lists. Does not block.
  virtual int AclWriters(int, std::vector<AclWriter>* writers) {
    writers->clear();
    return 0;
  }
  // The users of a group: its listed members and the users whose primary group it is, by
  // the user database; -ENOSYS where the host has no groups of users. May wait on a
  // directory service of the user database.
  virtual int GroupMembers(std::uint32_t, std::vector<std::uint32_t>*) { return -ENOSYS; }
  // The name of a user or group by the user database (Windows: an owner number's account);
  // empty where it has none. May wait as GroupMembers.
  virtual std::string AccountName(bool /*group*/, std::uint32_t) { return {}; }
  // Becomes the user for good: its groups by the user database (group alone, no others,
  // where it has no entry), then the user as real, effective and saved user; 0 once the
  // process cannot take its old rights back, else -errno (-EPERM: no right to change users)
  // with nothing gained. May wait as GroupMembers.
  virtual int BecomeUser(std::uint32_t, std::uint32_t /*group*/) { return -EPERM; }
  // Makes the held directory the working directory. Does not block.
  virtual int ChangeDirectory(int) { return -ENOSYS; }
  // The absolute host path of the working directory. Does not block.
  virtual int WorkingDirectory(std::string* path) = 0;
  // The working directory with each folder's short (8.3) name where the host keeps one;
  // -ENOSYS on a host that keeps none. Does not block.
  virtual int ShortWorkingDirectory(std::string*) { return -ENOSYS; }
  // The host directory, ending in "/", that is the root of DOS drive A: to Z:; empty when
  // the host has none. A host without drive letters has C: only: its root.
  virtual std::string DriveRoot(char drive) { return drive == 'C' ? "/" : std::string(); }
  virtual HostTraits Traits() { return HostTraits{}; }
};

// The host's own file system, one for the process.
FileSystem& HostFileSystem();

}  // namespace orbendale
