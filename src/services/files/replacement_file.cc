#include "services/files/replacement_file.h"

#include <cerrno>

namespace orbendale {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kMaxTempAttempts = 100;

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A root keeps its slash: "/", or "C:/" where drives have roots of their own.
  bool root = slash == 0 || path[slash - 1] == ':';
  return path.substr(0, root ? slash + 1 : slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from the path to the file they name, which need not exist yet.
int ResolveLinks(FileSystem& fileSystem, std::string path, std::string* resolved) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    FileStatus status;
    int rc = fileSystem.PathStatus(path, false, &status);
    if (rc == -ENOENT || (rc == 0 && !status.isSymlink)) {
      *resolved = path;
      return 0;
    }
    if (rc < 0) return rc;
    std::string target;
    if ((rc = fileSystem.ReadLink(path, &target)) < 0) return rc;
    std::string directory = DirectoryOf(path);
    path = target.starts_with('/') ? target
                                   : directory + (directory.ends_with('/') ? "" : "/") + target;
  }
  return -ELOOP;
}

int Fail(FileSystem& fileSystem, const Replacement& replacement, int error) {
  fileSystem.Remove(replacement.tempPath);
  return error;
}

}  // namespace

int BeginReplacement(FileSystem& fileSystem, const std::string& hostPath,
                     Replacement* replacement) {
  int rc = ResolveLinks(fileSystem, hostPath, &replacement->targetPath);
  if (rc < 0) return rc;
  replacement->hadOld =
      fileSystem.PathStatus(replacement->targetPath, true, &replacement->old) == 0;
  // A leading point and the suffix keep the name out of reach of any board file name.
  std::string stem =
      DirectoryOf(replacement->targetPath) + "/." + BaseNameOf(replacement->targetPath) + ".new";
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    replacement->tempPath = stem + std::to_string(attempt);
    int handle =
        fileSystem.Open(replacement->tempPath, OpenRequest{FileAccess::Write, true, true, 0666});
    if (handle != -EEXIST) return handle;
  }
  return -EEXIST;
}

int CommitReplacement(FileSystem& fileSystem, int handle, const Replacement& replacement) {
  int rc = fileSystem.Sync(handle);
  if (rc == 0 && replacement.hadOld) {
    rc = fileSystem.SetModeAndOwner(handle, replacement.old.mode, replacement.old.owner,
                                    replacement.old.group);
  }
  int closed = fileSystem.Close(handle);
  if (rc == 0) rc = closed;
  if (rc == 0) rc = fileSystem.Rename(replacement.tempPath, replacement.targetPath);
  if (rc < 0) return Fail(fileSystem, replacement, rc);
  // The rename is on disk only once the directory is. A directory that cannot be opened
  // for the flush (no read right, or no flush there) still holds the new file.
  rc = fileSystem.SyncDirectory(DirectoryOf(replacement.targetPath));
  return rc == -EACCES || rc == -EPERM || rc == -EINVAL ? 0 : rc;
}

int DiscardReplacement(FileSystem& fileSystem, int handle, const Replacement& replacement) {
  int closed = fileSystem.Close(handle);
  int removed = fileSystem.Remove(replacement.tempPath);
  return closed < 0 ? closed : (removed == -ENOENT ? 0 : removed);
}

}  // namespace orbendale
