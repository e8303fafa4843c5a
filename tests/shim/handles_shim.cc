// Preloaded into a real program by tests: just before each close(), appends one line to the
// file named by ORBENDALE_HANDLES_LOG telling where the standard handles 0, 1 and 2 lead at
// that moment, as "0=/dev/null:rw 1=/tmp/x/DORVEX.CFG:r 2=closed". A file the program has
// open then shows up under its number when it took one of them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "next_symbol.h"

namespace {

std::string Where(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  int flags = ::fcntl(fd, F_GETFL);
  if (n <= 0 || flags < 0) return "closed";
  const char* access = (flags & O_ACCMODE) == O_RDONLY   ? "r"
                       : (flags & O_ACCMODE) == O_WRONLY ? "w"
                                                         : "rw";
  return std::string(target, static_cast<std::size_t>(n)) + ":" + access;
}

void NoteStandardHandles() {
  const char* log = std::getenv("ORBENDALE_HANDLES_LOG");
  if (log == nullptr || *log == '\0') return;
  std::string line;
  for (int fd = 0; fd <= 2; ++fd) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "text" + std::string.
    if (fd) line += ' ';
    line += std::to_string(fd);
    line += '=';
    line += Where(fd);
  }
  line += "\n";
  // Opened only after the look, so the log never stands in one of the handles looked at.
  int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return;
  static auto* write = Next<ssize_t(int, const void*, size_t)>("write");
  static auto* close = Next<int(int)>("close");
  write(out, line.data(), line.size());
  close(out);
}

}  // namespace

extern "C" int close(int fd) {
  int savedErrno = errno;
  NoteStandardHandles();
  errno = savedErrno;
  static auto* next = Next<int(int)>("close");
  return next(fd);
}
