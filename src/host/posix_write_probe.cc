// The host's answers through access(2) with the effective ids: nothing is opened or made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/write_probe.h"

namespace orbendale {
namespace {

int Ask(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) < 0 ? -errno : 0;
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

class PosixWriteProbe final : public WriteProbe {
 public:
  int MayOpen(const std::string& path, FileAccess access) override {
    return Ask(path, ModeFor(access));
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

WriteProbe& HostWriteProbe() {
  static PosixWriteProbe probe;
  return probe;
}

}  // namespace orbendale
