// The host's directories by path on POSIX: a handle is the descriptor.
#include "support/path_calls.h"

#include <fcntl.h>

#include <cerrno>

namespace orbendale {

// Held for listing, or for searching only where the user may not read it.
int OpenHostDirectory(FileSystem&, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

}  // namespace orbendale
