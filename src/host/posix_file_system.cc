// The host's file system through POSIX calls. Every call reports a refusal as -errno.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_system.h"

namespace orbendale {
namespace {

// Call it straight after the refused call, since any later library call may overwrite errno.
int Fail() { return -errno; }

void FillStatus(const struct stat& st, FileStatus* status) {
  status->isDirectory = S_ISDIR(st.st_mode);
  status->isRegular = S_ISREG(st.st_mode);
  status->isSymlink = S_ISLNK(st.st_mode);
  // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
  status->mode = st.st_mode & 07777;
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
  // O_EXCL counts only together with O_CREAT; an existing name, even a dangling link, is then
  // refused with -EEXIST.
  if (request.exclusive) flags |= O_EXCL;
  return flags;
}

// Holds no state of its own: handles are plain descriptors, which the caller owns and gives back
// through Close.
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
      // pread leaves the handle's own offset alone, so a read never moves the place where Write
      // goes on. A result of 0 for a nonzero size means end of file.
      n = ::pread(handle, buffer, size, offset);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : n;
  }

  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    ssize_t n;
    do {
      // May take fewer bytes than asked; the count goes back as it is, and the caller has to send
      // the rest.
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

  int Sync(int handle) override { return ::fsync(handle) < 0 ? Fail() : 0; }

  // Not repeated on EINTR, unlike read and write: Linux has already freed the number, and a second
  // close could hit another file.
  int Close(int handle) override { return ::close(handle) < 0 ? Fail() : 0; }

  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // Takes no lock: the kernel overwrites the struct with a conflicting lock, or sets only l_type
    // to F_UNLCK. A length of 0 asks up to the end of the file.
    if (::fcntl(handle, F_GETLK, &lock) < 0) return Fail();
    return lock.l_type == F_UNLCK ? 0 : 1;
  }

  int PathStatus(const std::string& path, bool followLinks, FileStatus* status) override {
    struct stat st {};
    // lstat describes the link itself, so isSymlink can be true only when links are not followed.
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc < 0) return Fail();
    FillStatus(st, status);
    return 0;
  }

  int ReadDirectory(const std::string& path, std::vector<std::string>* names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Fail();
    names->clear();
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // zeroed before each call.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
      errno = 0;
    }
    // Saved first, because closedir may change errno. After an error, names still holds the
    // entries read so far.
    int error = errno;
    ::closedir(dir);
    return error != 0 ? -error : 0;
  }

  int ReadLink(const std::string& path, std::string* target) override {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return Fail();
    // readlink writes no terminating null, so its count alone gives the length.
    buffer.resize(static_cast<std::size_t>(n));
    *target = std::move(buffer);
    return 0;
  }

  int WorkingDirectory(std::string* path) override {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return Fail();
    buffer.resize(buffer.find('\0'));
    *path = std::move(buffer);
    return 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    // Replaces an existing target in one step; across file systems it fails with -EXDEV.
    return ::rename(from.c_str(), to.c_str()) < 0 ? Fail() : 0;
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? Fail() : 0; }

  int SyncDirectory(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail();
    // The result is fixed before the close, which could otherwise overwrite errno.
    int rc = ::fsync(fd) < 0 ? Fail() : 0;
    ::close(fd);
    return rc;
  }

  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override {
    // Owner first: changing the owner may clear set-id bits that the mode then restores.
    if (::fchown(handle, owner, group) < 0 && errno != EPERM) return Fail();
    return ::fchmod(handle, static_cast<mode_t>(mode)) < 0 ? Fail() : 0;
  }
};

}  // namespace

// Built on the first call and then shared by all callers.
FileSystem& HostFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace orbendale
