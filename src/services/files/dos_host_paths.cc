#include "services/files/dos_host_paths.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "services/errors/run_error.h"

namespace orbendale {
namespace {

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  return (directory.ends_with('/') ? directory : directory + "/") + std::string(name);
}

// Whose entries a name lookup takes. In a directory that anybody may add to but nobody may
// take another's entry from (sticky and world-writable, like /tmp), only the entries of the
// running user and of the directory's owner are trusted; elsewhere every entry is.
class EntryTrust {
 public:
  EntryTrust(FileSystem& fileSystem, const std::string& directory) : fileSystem_(fileSystem) {
    FileStatus status;
    shared_ = fileSystem.PathStatus(directory, true, &status) == 0 && status.isDirectory &&
              (status.mode & kSharedBits) == kSharedBits;
    directoryOwner_ = status.owner;
  }

  bool Trusts(const std::string& path) const {
    if (!shared_) return true;
    FileStatus status;
    if (fileSystem_.PathStatus(path, false, &status) < 0) return false;
    return status.owner == fileSystem_.UserId() || status.owner == directoryOwner_;
  }

 private:
  static constexpr std::uint32_t kSharedBits = 01002;  // sticky, writable by others
  FileSystem& fileSystem_;
  bool shared_ = false;
  std::uint32_t directoryOwner_ = 0;
};

// The first entry of the directory, in byte order, whose DOS form is the part and that the
// lookup trusts. A directory that cannot be read sets readError (errno) and finds nothing.
std::optional<std::string> FindByDosForm(FileSystem& fileSystem, const std::string& directory,
                                         const std::string& part, const EntryTrust& trust,
                                         int* readError) {
  std::vector<std::string> names;
  if (int rc = fileSystem.ReadDirectory(directory, &names); rc < 0) {
    *readError = -rc;
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (DosFormOf(name) == part && trust.Trusts(JoinHostPath(directory, name))) return name;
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
  std::size_t length = 2;  // "C:"
  while (start < hostPath.size()) {
    std::size_t end = std::min(hostPath.find('/', start), hostPath.size());
    std::string_view name = std::string_view(hostPath).substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::optional<DosPart> part = NormaliseDosPart(name);
    length += 1 + (part ? part->upper.size() : 0);
    if (!part || length > kMaxDosPathLength) {
      current.known = false;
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
  HostFile file{path.FullName(), fileSystem.DriveRoot(path.drive), true};
  if (file.hostPath.empty()) RaiseRunError(DeviceUnavailable);
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    std::string spelled = JoinHostPath(file.hostPath, path.spelled[i]);
    EntryTrust trust(fileSystem, file.hostPath);
    FileStatus status;
    int rc = fileSystem.PathStatus(spelled, false, &status);
    // Takes the entry spelled as in the name: there, or refused for another reason, which
    // the open then reports.
    auto takeSpelled = [&] {
      // The entry as the directory lists it: the host may reach it under another spelling.
      std::string entry;
      if (rc == 0 && fileSystem.EntryName(file.hostPath, path.spelled[i], &entry) == 0) {
        spelled = JoinHostPath(file.hostPath, entry);
      }
      file.hostPath = std::move(spelled);
      file.exists = rc == 0;
      if (last && rc < 0) file.statusError = -rc;
    };
    // In a shared directory an untrusted entry waits for the trusted ones.
    if (rc != -ENOENT && trust.Trusts(spelled)) {
      takeSpelled();
      continue;
    }
    int readError = 0;
    if (std::optional<std::string> found =
            FindByDosForm(fileSystem, file.hostPath, path.parts[i], trust, &readError)) {
      file.hostPath = JoinHostPath(file.hostPath, *found);
      continue;
    }
    if (rc != -ENOENT) {
      // Another's link in a shared directory is never followed, wherever it stands in the
      // path: the kernel refuses such a link only at the end of a path.
      if (rc == 0 && status.isSymlink) RaiseRunError(PathFileAccessError);
      takeSpelled();  // only another's entry of that spelling: what the kernel would open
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

}  // namespace orbendale
