/*
 * Writes all bytes to standard output, going on after short or interrupted writes and returning
 * -errno at any other error.
 */
#include <unistd.h>

#include <cerrno>

#include "host/standard_output.h"

namespace orbendale {

int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace orbendale
