// The file system as the run sees it. Everything above the host layer reaches files only
// through this interface, so tests can run on an in-memory file system and inject refusals.
//
// Implementations:
// - PosixFileSystem (host/posix_file_system.cc), the host's own, returned by HostFileSystem():
//   each operation is one POSIX call or two (openat, O_PATH and O_NOFOLLOW for an entry
//   itself, then fstat; pread, write, ftruncate, fstatat, fsync, close, dup, fcntl, readdir,
//   readlinkat, getcwd, linkat, renameat, unlinkat, fchown and fchmod); an interrupted call
//   (EINTR) is made again where the call may be repeated.
// - VirtualFileSystem (tests/support/virtual_file_system.h): directories, files and links in
//   memory, refusing as a POSIX host does, with any refusal injected on any operation.
// - ForwardingFileSystem (tests/support/forwarding_file_system.h): passes every operation on
//   to another file system; tests derive from it to change one operation.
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
  // Never wait: the open of a FIFO does not wait for its other end, and later reads and
  // writes of a FIFO or device report EAGAIN instead of waiting. No effect on disk files.
  bool nonBlocking = false;
};

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  // Permission bits with the set-user-ID, set-group-ID and sticky bits. A host with DOS
  // attributes (Windows) may carry them above those twelve bits, for SetModeAndOwner.
  std::uint32_t mode = 0;
  // The file's type as POSIX st_mode bits (S_IFMT: FIFO, socket, device...); 0 where the
  // host has no such types.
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
  // Some names reach devices wherever they stand in a path (Windows: CON, PRN, AUX, NUL,
  // COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with any extension): no file can have them.
  bool reservedDeviceNames = false;
  // An open declares what others may do with the file meanwhile, and is refused for sharing
  // when that conflicts with another's open (Windows' share modes): an open that asks for
  // less access, or shares more, may still succeed.
  bool sharingByOpen = false;
};

// Every operation returns a non-negative result on success and -errno on failure, so callers
// can tell the reasons for a refusal apart (the services map them through one table,
// services/files/host_errors.cc). The errno values named below are the ones the run meets and
// tells apart; the host may report others. Paths are host paths; a relative path is taken
// from the working directory. An operation blocks only where it says so.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens or creates the file at the path, following links as the kernel does: only for a
  // file a user names on a command line (orbendale-view); the run walks (see OpenEntryAt).
  // Returns a handle (>= 0). Refusals: ENOENT (no such file, or a
  // directory of the path missing), ENOTDIR, EACCES or EPERM (permission, or a protected_*
  // rule), EROFS (writing on a read-only medium), EEXIST (exclusive create of an existing
  // file), EISDIR (a directory opened for writing), ELOOP, ENAMETOOLONG, EMFILE or ENFILE (no
  // handle free), ENOSPC or EDQUOT (no room for a new entry), ETXTBSY, ENXIO or ENODEV (a
  // device without its driver or medium), EIO. The file is not made the controlling terminal.
  // Blocks when the path is a FIFO without the other end open, or a device whose open waits
  // (a serial line without carrier): look at the path's status first.
  virtual int Open(const std::string& path, const OpenRequest& request) = 0;
  // Reads up to size bytes at offset without moving the handle's position; returns the count
  // read, 0 at the end of the file (a count below size does not mean the end: read on).
  // Refusals: EBADF, EISDIR, EINVAL, ESPIPE (a FIFO or terminal has no offsets), EIO, EAGAIN.
  // Blocks only while the disk delivers.
  virtual std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) = 0;
  // Writes at the handle's position with one system write and moves the position; returns
  // the count taken, which may be fewer than size (a disk that fills part-way). Refusals:
  // ENOSPC or EDQUOT (full disk), EFBIG, EBADF (not open for writing), EIO, EPIPE, EAGAIN.
  // Blocks while a FIFO or terminal on the handle is full.
  virtual std::int64_t Write(int handle, const void* data, std::size_t size) = 0;
  // Cuts or extends the file to length bytes; the position stays. Returns 0. Refusals: EINVAL
  // (not a regular file open for writing), EBADF, EFBIG, EPERM, EROFS, EIO. Does not block.
  virtual int Truncate(int handle, std::int64_t length) = 0;
  // Fills the status of the open file (fstat); returns 0. Refusals: EBADF, EIO, EOVERFLOW.
  // Does not block.
  virtual int Status(int handle, FileStatus* status) = 0;
  // Flushes the file's data and metadata to the medium (fsync); returns 0. Refusals: EIO, ENOSPC
  // or EDQUOT (write-back of delayed data failed), EROFS or EINVAL (the file cannot be synced),
  // EBADF. Blocks until the medium has the data.
  virtual int Sync(int handle) = 0;
  // Releases the handle, also when it reports a failure; returns 0. Refusals: EIO, ENOSPC or
  // EDQUOT (delayed write-back failed, on network file systems), EBADF, EINTR (the handle is
  // released all the same, so the close is never made again). May wait while a device drains
  // its output; a disk file's close does not block.
  virtual int Close(int handle) = 0;
  // Returns 1 when another process holds a lock that conflicts with reading the range (a
  // length of 0 means to the end of the file), 0 when none does (fcntl F_GETLK: the lock is
  // only tested, never taken). Refusals: EBADF, EINVAL, ENOLCK. Does not block.
  virtual int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) = 0;

  // Sets path to the absolute host path of the working directory; returns 0. Refusals: ENOENT
  // (the directory was removed), EACCES (a directory above it cannot be read), ERANGE (longer
  // than 4096 bytes). Does not block.
  virtual int WorkingDirectory(std::string* path) = 0;
  // Sets owner and group, then the mode (all twelve bits, so set-id bits a change of owner
  // clears come back); returns 0. Refusals: EPERM when the process may not give the file that
  // owner or group (or fchmod of another user's file), EROFS, EBADF, EIO. Does not block.
  virtual int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                              std::uint32_t group) = 0;

  // Another handle of the same open file: it shares the position and holds the same locks,
  // which last until both handles are closed. Refusals: EBADF, EMFILE. Does not block.
  virtual int Duplicate(int handle) = 0;

  // Holds a write lock on the whole file for as long as a handle of it stays open (Duplicate);
  // the process's end releases it, however it ends. -EAGAIN when another handle holds a
  // conflicting lock, -ENOLCK or -EINVAL when the file system has no locks. Does not block.
  virtual int HoldWriteLock(int handle) = 0;

  // A directory held open: every step works in the directory the handle holds, whatever is
  // renamed, removed or linked above it meanwhile. Names are single entries of that
  // directory (no "/"); the handle is closed with Close, and Sync flushes its entries to the
  // medium (so a rename in it lasts; EINVAL where the host has no such flush).
  //
  // A name is walked one entry at a time from a drive's root: each entry is opened itself
  // relative to the directory already held (OpenEntryAt), what it is is decided on the
  // handle just opened, a link is read from its own handle (ReadLinkAt), and the file is
  // finally opened relative to the last directory held (OpenAt). No step goes back to a path.
  //
  // The root directory of DOS drive A: to Z: (DriveRoot), held; returns the handle.
  // Refusals: ENODEV (no such drive), EACCES, EMFILE or ENFILE, EIO. Does not block.
  virtual int OpenDriveRoot(char drive) = 0;
  // Opens the entry itself, a link never followed (O_PATH | O_NOFOLLOW), and fills status
  // from the handle just opened (fstat); returns the handle. A directory's handle holds it
  // for listing where the run may read it, else for searching only; any other handle serves
  // Status, ReadLinkAt and Close only. Refusals: ENOENT, ENOTDIR, EACCES, EBADF, ENAMETOOLONG,
  // EMFILE or ENFILE, EIO. Opens no file for reading or writing, so never blocks.
  virtual int OpenEntryAt(int directory, const std::string& name, FileStatus* status) = 0;
  // Sets target to the text of the link that OpenEntryAt opened (at most 4096 bytes);
  // returns 0. Refusals: EINVAL (the handle's entry is no link), EBADF, EIO. Does not block.
  virtual int ReadLinkAt(int link, std::string* target) = 0;
  // Fills the status of the entry itself, a link not followed (fstatat, AT_SYMLINK_NOFOLLOW);
  // returns 0. Refusals: ENOENT, EACCES, EBADF, EIO. Never blocks.
  virtual int StatusAt(int directory, const std::string& name, FileStatus* status) = 0;
  // Opens or creates the entry as Open does, except that a link there is never followed
  // (ELOOP). Refusals: those of Open. Blocks as Open does, unless nonBlocking.
  virtual int OpenAt(int directory, const std::string& name, const OpenRequest& request) = 0;
  // Replaces names with the directory's entries, without "." and "..", in the host's order;
  // returns 0. Refusals: EACCES, EBADF, EMFILE or ENFILE, EIO. Does not block.
  virtual int ReadDirectoryAt(int directory, std::vector<std::string>* names) = 0;
  // A new regular file in the directory that no name reaches (O_TMPFILE), open for writing,
  // with the mode (umask applied). Returns the handle; -EOPNOTSUPP when the file system has
  // no unnamed files (some report -EISDIR or -EINVAL: the same meaning), else the refusal
  // an ordinary create there would get (-EACCES, -EROFS, -ENOSPC, ...). Does not block.
  virtual int OpenUnnamedAt(int directory, std::uint32_t mode) = 0;
  // Gives the file of the handle one more name in the directory: the first name of an
  // unnamed file. -EEXIST when the name is taken; never replaces anything. Does not block.
  virtual int LinkHandleAt(int handle, int directory, const std::string& name) = 0;
  // Renames the entry from over the entry to, both in the directory, atomically replacing
  // an existing to (a link there is replaced, not followed); returns 0. Refusals: ENOENT,
  // EACCES or EPERM (the directory, or its sticky bit), EROFS, EISDIR, EBUSY (another program
  // holds to open, on hosts that refuse that), ENOSPC, EIO. Does not block.
  virtual int RenameAt(int directory, const std::string& from, const std::string& to) = 0;
  // Removes the entry (unlinkat; never a directory); returns 0. Refusals: ENOENT, EACCES or
  // EPERM, EISDIR, EROFS, EBUSY, EIO. Does not block.
  virtual int RemoveAt(int directory, const std::string& name) = 0;
  // Names the one temporary file the process has on disk now, as an entry of the directory
  // (empty name: none). While one is named, SIGTERM, SIGHUP, SIGINT and SIGQUIT remove it
  // there and end the process with status 0.
  virtual void SetTemporaryName(int directory, const std::string& name) = 0;
  // The user whose rights the file system applies to this process (its effective user).
  virtual std::uint32_t UserId() = 0;
  // The host directory that is the root of DOS drive A: to Z: (the letter in upper case),
  // ending in "/"; empty when the host has no such drive. A host without drive letters of
  // its own has drive C: only: its root directory.
  virtual std::string DriveRoot(char drive) { return drive == 'C' ? "/" : std::string(); }

  // What the host's names and opens do beyond what a POSIX host does (see HostTraits).
  virtual HostTraits Traits() { return HostTraits{}; }
  // Sets entry to the name, as the held directory lists it, of the entry that a name reaches
  // there (OpenEntryAt found one): the host's own matching decides (Windows: its case folding
  // of every letter, and a short name reaching its entry's long name); returns 0. -ENOENT
  // when the entry went meanwhile; the refusals of ReadDirectoryAt otherwise. A host that
  // matches names byte for byte reaches the entry of that very name. Does not block.
  virtual int EntryNameAt(int directory, const std::string& name, std::string* entry) {
    (void)directory;
    *entry = name;
    return 0;
  }

  // Sets path to the working directory as WorkingDirectory names it, each folder the host
  // keeps a short (8.3) name for in that name, a folder without one as it stands (Windows:
  // GetShortPathNameW, where a volume may make no short names); returns 0. -ENOSYS on a host
  // that keeps no short names. The refusals of WorkingDirectory. Does not block.
  virtual int ShortWorkingDirectory(std::string* path) {
    (void)path;
    return -ENOSYS;
  }

  // Going: the path-based twins of the calls above. The run and the check reach no file
  // through them (they follow links wherever a path has them, and a path can change between
  // two calls); the in-memory and host file systems keep them for setting up and looking at
  // tests until they go. A file system need not have them.
  //
  // Fills the status of a path: of a symbolic link itself (followLinks false, lstat) or of
  // what it leads to (stat); returns 0 (-ENOSYS: not here).
  virtual int PathStatus(const std::string& path, bool followLinks, FileStatus* status) {
    (void)path, (void)followLinks, (void)status;
    return -ENOSYS;
  }
  // Replaces names with the entries of the directory at the path, without "." and "..".
  virtual int ReadDirectory(const std::string& path, std::vector<std::string>* names) {
    (void)path, (void)names;
    return -ENOSYS;
  }
  // Sets target to the text of the symbolic link at the path.
  virtual int ReadLink(const std::string& path, std::string* target) {
    (void)path, (void)target;
    return -ENOSYS;
  }
  // Opens the directory at the path, following links as Open does; returns the handle.
  virtual int OpenDirectory(const std::string& path) {
    (void)path;
    return -ENOSYS;
  }
  // The absolute path that reaches the handle's file now.
  virtual int HandlePath(int handle, std::string* path) {
    (void)handle, (void)path;
    return -ENOSYS;
  }
  // EntryNameAt, for a directory given by its path.
  virtual int EntryName(const std::string& directory, const std::string& name, std::string* entry) {
    (void)directory;
    *entry = name;
    return 0;
  }
};

// The host's own file system: the one PosixFileSystem of the process.
FileSystem& HostFileSystem();

}  // namespace orbendale
