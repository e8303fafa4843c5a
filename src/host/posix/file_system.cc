// The host's file system through POSIX calls, each operation one call or two: openat with
// O_PATH | O_NOFOLLOW for an entry itself, then fstat; pread, write, ftruncate, fstatat,
// fsync, close, dup, fcntl, readdir, readlinkat, getcwd, linkat, renameat, unlinkat, fchown
// and fchmod. A refusal is -errno; an interrupted call (EINTR) is made again where the call
// may be repeated, never a close. No open makes its file the controlling terminal.
#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/posix/accounts.h"

namespace orbendale {
namespace {

int Fail() { return -errno; }

void FillStatus(const struct stat& st, FileStatus* status) {
  status->isDirectory = S_ISDIR(st.st_mode);
  status->isRegular = S_ISREG(st.st_mode);
  status->isSymlink = S_ISLNK(st.st_mode);
  status->mode = st.st_mode & 07777;
  status->typeBits = st.st_mode & S_IFMT;
  status->owner = st.st_uid;
  status->group = st.st_gid;
  status->device = st.st_dev;
  status->inode = st.st_ino;
  status->size = st.st_size;
  status->linkCount = st.st_nlink;
}

int OpenFlags(const OpenRequest& request) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (request.access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (request.create) flags |= O_CREAT;
  if (request.exclusive) flags |= O_EXCL;
  if (request.nonBlocking) flags |= O_NONBLOCK;
  return flags;
}

// Every entry but "." and "..", then closes the listing; 0 or -errno.
int ReadEntries(DIR* dir, std::vector<std::string>* names) {
  names->clear();
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
    errno = 0;
  }
  int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

// A directory held open; one the run may search but not read is held all the same, for
// every step but the listing and the flush.
int OpenHeldDirectory(int at, const char* path) {
  int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EACCES) fd = ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? Fail() : fd;
}

std::string DescriptorPath(int handle) { return "/proc/self/fd/" + std::to_string(handle); }

// Whether LinkHandleAt can give the unnamed file of the handle a name: through its entry in
// /proc/self/fd (no privilege needed), or without /proc by AT_EMPTY_PATH, which needs
// CAP_DAC_READ_SEARCH.
bool CanNameUnnamed(int handle) {
  struct stat held {
  }, named{};
  if (::fstat(handle, &held) == 0 && ::stat(DescriptorPath(handle).c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    return true;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective & CAP_TO_MASK(CAP_DAC_READ_SEARCH)) !=
         0;
}

// The temporary file a stopping signal removes, as an entry of a directory held open; written
// only with those signals blocked.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
int temporaryDirectory = -1;
char temporaryName[NAME_MAX + 1];
struct sigaction savedActions[std::size(kStopSignals)];
bool handlersInstalled = false;

extern "C" void RemoveTemporaryAndEnd(int) {
  ::unlinkat(temporaryDirectory, temporaryName, 0);
  ::_exit(0);
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void NameTemporary(int directory, const std::string& name) {
  sigset_t stop = StopSignalSet(), old;
  ::sigprocmask(SIG_BLOCK, &stop, &old);
  bool named = directory >= 0 && !name.empty() && name.size() < sizeof temporaryName;
  if (named) {
    temporaryDirectory = directory;
    std::memcpy(temporaryName, name.c_str(), name.size() + 1);
    if (!handlersInstalled) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryAndEnd;
      action.sa_mask = stop;
      for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], &action, &savedActions[i]);
      }
      handlersInstalled = true;
    }
  } else if (handlersInstalled) {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &savedActions[i], nullptr);
    }
    handlersInstalled = false;
    temporaryDirectory = -1;
    temporaryName[0] = '\0';
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

// Named outside the anonymous namespace so that debuggers and readers find it; only
// HostFileSystem() makes one.
class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, const OpenRequest& request) override {
    int fd;
    do {
      fd = ::open(path.c_str(), OpenFlags(request), static_cast<mode_t>(request.mode));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? Fail() : fd;
  }

  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    ssize_t n;
    do {
      n = ::pread(handle, buffer, size, offset);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : n;
  }

  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    ssize_t n;
    do {
      n = ::write(handle, data, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : n;
  }

  int Truncate(int handle, std::int64_t length) override {
    return ::ftruncate(handle, length) < 0 ? Fail() : 0;
  }

  int Status(int handle, FileStatus* status) override {
    struct stat st {};
    if (::fstat(handle, &st) < 0) return Fail();
    FillStatus(st, status);
    return 0;
  }

  int Sync(int handle) override {
    if (::fsync(handle) == 0) return 0;
    // A directory held for searching only cannot be flushed: the right is missing.
    int flags = errno == EBADF ? ::fcntl(handle, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_PATH) != 0) return -EACCES;
    errno = EBADF;
    return Fail();
  }

  int Close(int handle) override { return ::close(handle) < 0 ? Fail() : 0; }

  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(handle, F_GETLK, &lock) < 0) return Fail();
    return lock.l_type == F_UNLCK ? 0 : 1;
  }

  int WorkingDirectory(std::string* path) override {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return Fail();
    buffer.resize(buffer.find('\0'));
    *path = std::move(buffer);
    return 0;
  }

  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override {
    // Owner first: changing the owner may clear set-id bits that the mode then restores.
    if (::fchown(handle, owner, group) < 0) return Fail();
    return ::fchmod(handle, static_cast<mode_t>(mode)) < 0 ? Fail() : 0;
  }

  int Duplicate(int handle) override {
    int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? Fail() : fd;
  }

  int HoldWriteLock(int handle) override {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(handle, F_OFD_SETLK, &lock) < 0 ? Fail() : 0;
  }

  int OpenDriveRoot(char drive) override {
    if (drive != 'C') return -ENODEV;
    return OpenHeldDirectory(AT_FDCWD, "/");
  }

  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    int fd = ::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Fail();
    struct stat st {};
    if (::fstat(fd, &st) < 0) {
      int error = errno;
      ::close(fd);
      return -error;
    }
    if (S_ISDIR(st.st_mode)) {
      // The very directory just opened, held for listing where the run may read it.
      int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (listing >= 0) {
        ::close(fd);
        fd = listing;
      }
    }
    FillStatus(st, status);
    return fd;
  }

  int ReadLinkAt(int link, std::string* target) override {
    struct stat st {};
    if (::fstat(link, &st) < 0) return Fail();
    if (!S_ISLNK(st.st_mode)) return -EINVAL;
    std::string buffer(4096, '\0');
    ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (n < 0) return Fail();
    buffer.resize(static_cast<std::size_t>(n));
    *target = std::move(buffer);
    return 0;
  }

  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0) return Fail();
    FillStatus(st, status);
    return 0;
  }

  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    int fd;
    do {
      fd = ::openat(directory, name.c_str(), OpenFlags(request) | O_NOFOLLOW,
                    static_cast<mode_t>(request.mode));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? Fail() : fd;
  }

  int ReadDirectoryAt(int directory, std::vector<std::string>* names) override {
    // A handle of its own, so the listing starts at the beginning and the held one stays.
    int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      ::close(fd);
      return -error;
    }
    return ReadEntries(dir, names);
  }

  int OpenUnnamedAt(int directory, std::uint32_t mode) override {
    int fd;
    do {
      fd = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail();
    // An unnamed file this process could never name is of no use: the run then takes a
    // named temporary file, which is renamed over the old one all the same.
    if (!CanNameUnnamed(fd)) {
      ::close(fd);
      return -EOPNOTSUPP;
    }
    return fd;
  }

  int LinkHandleAt(int handle, int directory, const std::string& name) override {
    // Through /proc no privilege is needed; without /proc, AT_EMPTY_PATH (which needs one).
    if (::linkat(AT_FDCWD, DescriptorPath(handle).c_str(), directory, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return 0;
    }
    if (errno != ENOENT && errno != ENOTDIR) return Fail();
    return ::linkat(handle, "", directory, name.c_str(), AT_EMPTY_PATH) < 0 ? Fail() : 0;
  }

  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    return ::renameat(directory, from.c_str(), directory, to.c_str()) < 0 ? Fail() : 0;
  }

  int RemoveAt(int directory, const std::string& name) override {
    return ::unlinkat(directory, name.c_str(), 0) < 0 ? Fail() : 0;
  }

  void SetTemporaryName(int directory, const std::string& name) override {
    NameTemporary(directory, name);
  }

  std::uint32_t UserId() override { return ::geteuid(); }
  bool OverridesPermissions() override { return PosixOverridesPermissions(); }
  int AclWriters(int handle, std::vector<AclWriter>* writers) override {
    return PosixAclWriters(handle, writers);
  }
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override {
    return PosixGroupMembers(group, users);
  }
  std::string AccountName(bool group, std::uint32_t id) override {
    return PosixAccountName(group, id);
  }
  int BecomeUser(std::uint32_t user, std::uint32_t group) override {
    return PosixBecomeUser(user, group);
  }
  int ChangeDirectory(int directory) override { return ::fchdir(directory) < 0 ? Fail() : 0; }
};

FileSystem& HostFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace orbendale
