#include "runtime/files/dos_host_paths.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace orbendale {

namespace {

// The folders of a host path from the drive's root on (at start), empty parts dropped.
std::vector<std::string> FoldersOf(std::string_view path, std::size_t start) {
  std::vector<std::string> folders;
  while (start < path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) folders.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// The working directory's folders as the host's short names give them, folder for folder
// with its long names; empty where the host keeps no short names or they do not match.
std::vector<std::string> ShortFoldersOf(FileSystem& fileSystem, std::size_t start,
                                        std::size_t count) {
  std::string shortPath;
  if (fileSystem.ShortWorkingDirectory(&shortPath) < 0) return {};
  std::vector<std::string> folders = FoldersOf(shortPath, start);
  return folders.size() == count ? folders : std::vector<std::string>{};
}

}  // namespace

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
      start = root.size();
    }
  }
  if (start == std::string::npos) {
    current.known = false;
    return current;
  }
  const std::vector<std::string> folders = FoldersOf(hostPath, start);
  std::vector<std::string> shortFolders;  // asked for only when a folder needs them
  std::size_t length = 2;                 // "C:"
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::optional<DosPart> part = NormaliseDosPart(folders[i]);
    std::string spelled = folders[i];
    if (!part) {
      // A folder without a DOS form of its own is reached, as under DOS, by the short name
      // the host keeps for it; a long name the code page cannot spell, by that name too.
      if (shortFolders.empty()) shortFolders = ShortFoldersOf(fileSystem, start, folders.size());
      const bool hasShort = !shortFolders.empty() && shortFolders[i] != folders[i];
      if (hasShort) part = NormaliseDosPart(shortFolders[i]);
      if (part && spelled.find('?') != std::string::npos) spelled = shortFolders[i];
      current.shortNamesOff = !shortFolders.empty() && !hasShort;
    }
    length += 1 + (part ? part->upper.size() : 0);
    if (!part || length > kMaxDosPathLength) {
      current.known = false;
      current.parts.clear();
      current.spelled.clear();
      return current;
    }
    current.parts.push_back(std::move(part->upper));
    current.spelled.push_back(std::move(spelled));
  }
  return current;
}

}  // namespace orbendale
