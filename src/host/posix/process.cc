#include "host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orbendale {

void OpenClosedStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one. Not close-on-exec: it stands in for a standard one.
    int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool StandardOutputTakesControlSequences() { return true; }

std::string TypedHostPath(const std::string& typed) { return typed; }

std::string ShownPath(const std::string& hostPath) { return hostPath; }

}  // namespace orbendale
