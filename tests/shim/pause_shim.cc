// Preloaded into the real program by tests: holds the run still just before it renames its
// temporary file over the bulletin, while that file has a name, so a test can act at that
// moment. ORBENDALE_PAUSE_READY names a FIFO the test reads: the temporary file's name is
// written to it, then the program waits for a signal. With ORBENDALE_NO_UNNAMED set, opens
// of unnamed files (O_TMPFILE) are refused as on a file system without them, so the
// temporary file has its name from the start.
// The shim defines the plain entries and their 64-bit twins each under its own name, so the
// headers must not turn the plain names into the 64-bit ones, whatever the build asks for.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "next_symbol.h"

namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

int OpenAt(const char* symbol, int directory, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && Set("ORBENDALE_NO_UNNAMED")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto* next = Next<int(int, const char*, int, ...)>(symbol);
  return next(directory, path, flags, mode);
}

}  // namespace

extern "C" {

int openat(int directory, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
  va_end(args);
  return OpenAt("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
  va_end(args);
  return OpenAt("openat64", directory, path, flags, mode);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  const char* ready = std::getenv("ORBENDALE_PAUSE_READY");
  if (ready != nullptr && *ready != '\0' && from[0] == '.') {
    int fifo = ::open(ready, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo >= 0) {
      ssize_t written = ::write(fifo, from, std::strlen(from));
      (void)written;
      ::close(fifo);
    }
    for (;;) ::pause();  // until a signal ends the program
  }
  static auto* next = Next<int(int, const char*, int, const char*)>("renameat");
  return next(fromDirectory, from, toDirectory, to);
}

}  // extern "C"
