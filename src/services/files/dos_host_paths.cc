#include "services/files/dos_host_paths.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "services/errors/run_error.h"

namespace orbendale {
namespace {

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  return (directory == "/" ? directory : directory + "/") + std::string(name);
}

// The first entry of the directory, in byte order, whose DOS form is the part. A directory
// that cannot be read sets readError (errno) and finds nothing.
std::optional<std::string> FindByDosForm(FileSystem& fileSystem, const std::string& directory,
                                         const std::string& part, int* readError) {
  std::vector<std::string> names;
  if (int rc = fileSystem.ReadDirectory(directory, &names); rc < 0) {
    *readError = -rc;
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (DosFormOf(name) == part) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string DosFormOf(std::string_view hostName) {
  std::optional<DosPart> part = NormaliseDosPart(hostName);
  return part ? part->upper : std::string();
}

DosDirectory ReadCurrentDosDirectory(FileSystem& fileSystem) {
  DosDirectory current;
  std::string hostPath;
  if (fileSystem.WorkingDirectory(&hostPath) < 0 || !hostPath.starts_with('/')) {
    current.known = false;
    return current;
  }
  std::size_t length = 2;  // "C:"
  std::size_t start = 1;
  while (start < hostPath.size()) {
    std::size_t end = std::min(hostPath.find('/', start), hostPath.size());
    std::string_view name = std::string_view(hostPath).substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::optional<DosPart> part = NormaliseDosPart(name);
    length += 1 + (part ? part->upper.size() : 0);
    if (!part || length > kMaxDosPathLength) return DosDirectory{false, {}, {}};
    current.parts.push_back(std::move(part->upper));
    current.spelled.emplace_back(name);
  }
  return current;
}

HostFile ResolveHostPath(FileSystem& fileSystem, const DosPath& path) {
  HostFile file{path.FullName(), "/", true};
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    std::string spelled = JoinHostPath(file.hostPath, path.spelled[i]);
    FileStatus status;
    int rc = fileSystem.PathStatus(spelled, false, &status);
    if (rc != -ENOENT) {
      // There, or refused for another reason that the open will then report.
      file.hostPath = std::move(spelled);
      file.exists = rc == 0;
      if (last && rc < 0) file.statusError = -rc;
      continue;
    }
    int readError = 0;
    if (std::optional<std::string> found =
            FindByDosForm(fileSystem, file.hostPath, path.parts[i], &readError)) {
      file.hostPath = JoinHostPath(file.hostPath, *found);
      continue;
    }
    if (!last) RaiseRunError(PathNotFound);
    file.hostPath = std::move(spelled);
    file.exists = false;
    // A directory that is there but cannot be listed may hold the file under another spelling.
    if (readError != ENOENT && readError != ENOTDIR) file.statusError = readError;
  }
  return file;
}

HostFile LocateDosFile(FileSystem& fileSystem, std::string_view name) {
  return ResolveHostPath(fileSystem, NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem)));
}

}  // namespace orbendale
