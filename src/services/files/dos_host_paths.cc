/*
 * Translates between host paths and DOS names. The working directory is matched against the drive
 * roots, and the rest of its path is converted part by part into DOS form, giving the current
 * directory that relative names start from. Resolving a name goes the other way, through a walk
 * over the host's directories.
 */
#include "services/files/dos_host_paths.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "services/errors/run_error.h"
#include "services/files/host_walk.h"

namespace orbendale {
std::string DosFormOf(std::string_view hostName) {
  std::optional<DosPart> part = NormaliseDosPart(hostName);
  return part ? part->upper : std::string();
}

DosDirectory ReadCurrentDosDirectory(FileSystem& fileSystem) {
  DosDirectory current;
  current.drives = 0;
  current.reservedDeviceNames = fileSystem.Traits().reservedDeviceNames;
  std::string hostPath;
  bool known = fileSystem.WorkingDirectory(&hostPath) == 0;
  std::size_t start = std::string::npos;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root = fileSystem.DriveRoot(drive);
    if (root.empty()) continue;
    current.drives |= DriveBit(drive);
    // The working directory lies on the first drive whose root begins it ("C:" counts as
    // "C:/").
    if (known && start == std::string::npos && (hostPath + "/").starts_with(root)) {
      current.drive = drive;
      // Index of the first character after the root. The scan goes on to Z, since the remaining
      // drives must still enter the drive set.
      start = root.size();
    }
  }
  if (start == std::string::npos) {
    current.known = false;
    return current;
  }
  std::size_t length = 2;  // "C:"
  while (start < hostPath.size()) {
    std::size_t end = std::min(hostPath.find('/', start), hostPath.size());
    std::string_view name = std::string_view(hostPath).substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::optional<DosPart> part = NormaliseDosPart(name);
    // One for the backslash plus the part: "/bbs/calls" under root "/" counts 2 + 4 + 6 = 12, as
    // in "C:\BBS\CALLS".
    length += 1 + (part ? part->upper.size() : 0);
    if (!part || length > kMaxDosPathLength) {
      current.known = false;
      // Parts already converted are dropped, so no caller sees half a directory.
      current.parts.clear();
      current.spelled.clear();
      return current;
    }
    current.parts.push_back(std::move(part->upper));
    current.spelled.emplace_back(name);
  }
  return current;
}

HostFile ResolveHostPath(FileSystem& fileSystem, const DosPath& path) {
  WalkedEntry entry = WalkDosPath(fileSystem, path, HostStep::OpenInput);
  return HostFile{entry.fullName, entry.HostPath(), entry.exists, entry.statusError};
}

}  // namespace orbendale
