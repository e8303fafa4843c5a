// The host's answers through access(2) with the effective ids: nothing is opened or made.
#include "host/write_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/posix/protected_files.h"

namespace orbendale {
namespace {

int Ask(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) < 0 ? -errno : 0;
}

// The level of one of the kernel's fs.protected_* rules; 0 when it cannot be read.
int ProtectionLevel(const char* name) {
  char path[64] = "/proc/sys/fs/";
  std::strncat(path, name, sizeof path - std::strlen(path) - 1);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[8] = {};
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return n > 0 ? std::atoi(text) : 0;
}

int ModeFor(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return R_OK;
    case FileAccess::Write:
      return W_OK;
    case FileAccess::ReadWrite:
      break;
  }
  return R_OK | W_OK;
}

// Whether a driver serves the device's major number (the kernel's list, /proc/devices): an
// open of a device node without one fails with ENXIO. True when the list cannot be read.
bool HasDriver(const struct stat& device) {
  int fd = ::open("/proc/devices", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  std::string list;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) list.append(chunk, n);
  ::close(fd);
  // "Character devices:" and "Block devices:", each followed by lines "  1 mem".
  const char* section = S_ISCHR(device.st_mode) ? "Character devices:" : "Block devices:";
  std::size_t at = list.find(section);
  if (at == std::string::npos) return true;
  const std::size_t end = std::min(list.find("\n\n", at), list.size());
  for (at = list.find('\n', at); at < end; at = list.find('\n', at + 1)) {
    if (std::atoi(list.c_str() + at + 1) == static_cast<int>(major(device.st_rdev))) return true;
  }
  return false;
}

// The directory that holds the file itself, past any links, by its path.
int StatusOfDirectoryOf(const std::string& path, struct stat* parent) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return -errno;
  std::string directory = real;
  std::free(real);
  directory.erase(std::max<std::size_t>(directory.rfind('/'), 1));
  return ::stat(directory.c_str(), parent) != 0 ? -errno : 0;
}

class PosixWriteProbe final : public WriteProbe {
 public:
  int MayOpen(const std::string& path, FileAccess access) override {
    return Ask(path, ModeFor(access));
  }

  int MayOpenExisting(const std::string& path, const OpenRequest& request) override {
    if (int rc = MayOpen(path, request.access); rc < 0) return rc;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return -errno;
    if (!request.create) return 0;
    struct stat parent {};
    if (int rc = StatusOfDirectoryOf(path, &parent); rc < 0) return rc;
    return MayCreateInSticky(parent, file, ::geteuid(), LiveProtectionLevels());
  }

  // Asked of the entry itself in the held directory: no path is walked again.
  int MayOpenAt(int directory, const std::string&, const std::string& name,
                const OpenRequest& request) override {
    if (::faccessat(directory, name.c_str(), ModeFor(request.access),
                    AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      return -errno;
    }
    struct stat file {};
    if (::fstatat(directory, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    if ((S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode)) && !HasDriver(file)) return -ENXIO;
    if (!request.create) return 0;
    struct stat parent {};
    if (::fstat(directory, &parent) != 0) return -errno;
    return MayCreateInSticky(parent, file, ::geteuid(), LiveProtectionLevels());
  }

  int MayChangeDirectoryAt(int directory, const std::string&) override {
    return ::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0 ? -errno : 0;
  }

  int MayChangeDirectory(const std::string& directory) override {
    return Ask(directory, W_OK | X_OK);
  }

  FileStatus NewFileStatus(std::uint32_t requestedMode) override {
    // The umask can only be read by setting it; it is put back at once.
    mode_t mask = ::umask(022);
    ::umask(mask);
    FileStatus status;
    status.isRegular = true;
    status.mode = requestedMode & ~static_cast<std::uint32_t>(mask) & 07777;
    status.owner = ::geteuid();
    status.group = ::getegid();
    status.linkCount = 1;
    return status;
  }
};

}  // namespace

ProtectionLevels LiveProtectionLevels() {
  return {ProtectionLevel("protected_regular"), ProtectionLevel("protected_fifos")};
}

int MayCreateInSticky(const struct stat& parent, const struct stat& file, uid_t user,
                      const ProtectionLevels& levels) {
  int level = S_ISREG(file.st_mode) ? levels.regular : S_ISFIFO(file.st_mode) ? levels.fifos : 0;
  if (level == 0) return 0;
  if ((parent.st_mode & S_ISVTX) == 0 || file.st_uid == parent.st_uid || file.st_uid == user) {
    return 0;
  }
  bool shared = (parent.st_mode & S_IWOTH) != 0 || (level >= 2 && (parent.st_mode & S_IWGRP));
  return shared ? -EACCES : 0;
}

WriteProbe& HostWriteProbe() {
  static PosixWriteProbe probe;
  return probe;
}

}  // namespace orbendale
