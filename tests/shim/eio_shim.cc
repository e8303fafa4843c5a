// Preloaded into the real program by tests: writes and closes on chosen files fail with EIO,
// as on a disk whose drive has gone bad. ORBENDALE_EIO_FILES holds ':'-separated entries: a
// path suffix (such as "/DORVEX.CFG" or ".BBS"), or a directory ending in '/' for every file
// directly inside it. A failed close still releases the descriptor, as close() does.
// The shim defines the plain entries and their 64-bit twins each under its own name, so the
// headers must not turn the plain names into the 64-bit ones, whatever the build asks for.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "next_symbol.h"

namespace {

bool EntryMatches(std::string_view entry, std::string_view path) {
  if (entry.empty() || path.size() <= entry.size()) return false;
  if (entry.back() == '/') {
    return path.starts_with(entry) && path.find('/', entry.size()) == std::string_view::npos;
  }
  return path.ends_with(entry);
}

bool Fails(int fd) {
  const char* entries = std::getenv("ORBENDALE_EIO_FILES");
  if (entries == nullptr || *entries == '\0' || fd < 0) return false;
  int savedErrno = errno;
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  errno = savedErrno;
  if (n <= 0 || target[0] != '/') return false;  // pipes, sockets, terminals are never chosen
  std::string_view path(target, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) path.remove_suffix(10);
  std::string_view list(entries);
  while (!list.empty()) {
    std::size_t end = list.find(':');
    if (EntryMatches(list.substr(0, end), path)) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

int FailWithEio() {
  errno = EIO;
  return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  if (Fails(fd)) return FailWithEio();
  static auto* next = Next<ssize_t(int, const void*, size_t)>("write");
  return next(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* vectors, int count) {
  if (Fails(fd)) return FailWithEio();
  static auto* next = Next<ssize_t(int, const struct iovec*, int)>("writev");
  return next(fd, vectors, count);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (Fails(fd)) return FailWithEio();
  static auto* next = Next<ssize_t(int, const void*, size_t, off_t)>("pwrite");
  return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (Fails(fd)) return FailWithEio();
  static auto* next = Next<ssize_t(int, const void*, size_t, off64_t)>("pwrite64");
  return next(fd, data, size, offset);
}

int close(int fd) {
  bool fails = Fails(fd);
  static auto* next = Next<int(int)>("close");
  int result = next(fd);
  return fails ? FailWithEio() : result;
}

}  // extern "C"
