#include "host/standard_handles.h"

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

}  // namespace orbendale
