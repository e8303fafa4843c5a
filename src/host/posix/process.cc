#include "host/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace orbendale {

void OpenClosedStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Ascending order matters: with 0 and 2 closed, 0 is filled first, so the open made for 2
    // cannot land on 0.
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
    // Bytes written in earlier rounds stay written; the caller learns only the error.
    if (put < 0) return -errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool StandardOutputTakesControlSequences() { return true; }

std::string TypedHostPath(const std::string& typed) { return typed; }

std::string ShownPath(const std::string& hostPath) { return hostPath; }

std::string DirectoryOwnerAccount(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it sets no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A uid without an entry returns 0 with found null, so both are tested.
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return {};
  }
  // The name points into buffer and is copied out before buffer is freed.
  return found->pw_name;
}

std::uint32_t UnguessableBits() {
  static std::random_device device;
  return device();
}

}  // namespace orbendale
