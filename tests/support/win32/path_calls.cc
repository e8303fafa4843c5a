// The host's directories by path on Windows: each folder opened in the one before it from the
// drive's root, as the walk holds them (the file system's handles live in its own table).
#include "support/path_calls.h"

#include <cctype>
#include <cerrno>

namespace orbendale {

int OpenHostDirectory(FileSystem& fileSystem, const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return -ENOENT;
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  int directory = fileSystem.OpenDriveRoot(drive);
  for (std::size_t start = 2; directory >= 0 && start < path.size();) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      FileStatus status;
      int next = fileSystem.OpenEntryAt(directory, path.substr(start, end - start), &status);
      fileSystem.Close(directory);
      directory = next >= 0 && !status.isDirectory ? (fileSystem.Close(next), -ENOTDIR) : next;
    }
    start = end + 1;
  }
  return directory;
}

}  // namespace orbendale
