#include "services/files/replacement_file.h"

#include <cerrno>
#include <random>

namespace orbendale {
namespace {

constexpr std::uint32_t kPrivateMode = 0600;
// Where no umask can be learnt (no unnamed files): a new file readable by all, as is usual.
constexpr std::uint32_t kNewFileMode = 0644;
constexpr int kNameAttempts = 8;
constexpr std::size_t kRandomDigits = 16;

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

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + (directory.ends_with('/') ? "" : "/") + name;
}

// A leading point and the suffix keep the name out of reach of any board file name.
std::string TemporaryPrefix(const std::string& targetPath) {
  return JoinPath(DirectoryOf(targetPath), "." + BaseNameOf(targetPath) + ".");
}

// A name no other process can guess or use up: 64 random bits.
std::string RandomName(const std::string& prefix) {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t bits = generator();
  std::string name = prefix;
  for (std::size_t i = 0; i < kRandomDigits; ++i, bits >>= 4) name += "0123456789abcdef"[bits & 15];
  return name;
}

bool IsTemporaryName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kRandomDigits || !name.starts_with(stem)) return false;
  return name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos;
}

bool NoUnnamedFiles(int rc) { return rc == -EOPNOTSUPP || rc == -EISDIR || rc == -EINVAL; }

// Gives the temporary file a fresh name: linking an unnamed one, or creating a named one.
int NameTemporary(FileSystem& fileSystem, int handle, Replacement& replacement) {
  const std::string prefix = TemporaryPrefix(replacement.targetPath);
  int rc = -EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && rc == -EEXIST; ++attempt) {
    replacement.tempPath = RandomName(prefix);
    // Named before the link, so a stopping signal in between finds it.
    fileSystem.SetTemporaryName(replacement.tempPath);
    rc = handle >= 0 ? fileSystem.LinkHandle(handle, replacement.tempPath)
                     : fileSystem.Open(replacement.tempPath,
                                       OpenRequest{FileAccess::Write, true, true, kPrivateMode});
  }
  if (rc < 0) {
    replacement.tempPath.clear();
    fileSystem.SetTemporaryName("");
  }
  return rc;
}

// Removes the named temporary file, if any; 0 or -errno.
int RemoveTemporary(FileSystem& fileSystem, Replacement& replacement) {
  if (replacement.tempPath.empty()) return 0;
  int rc = fileSystem.Remove(replacement.tempPath);
  replacement.tempPath.clear();
  fileSystem.SetTemporaryName("");
  return rc == -ENOENT ? 0 : rc;
}

int Fail(FileSystem& fileSystem, Replacement& replacement, int error) {
  RemoveTemporary(fileSystem, replacement);
  return error;
}

// An unnamed file learns the umask from its creation; then it is made private.
int OpenUnnamedTemporary(FileSystem& fileSystem, Replacement& replacement) {
  int handle = fileSystem.OpenUnnamed(DirectoryOf(replacement.targetPath), 0666);
  if (handle < 0) return handle;
  FileStatus made;
  int rc = fileSystem.Status(handle, &made);
  if (rc == 0) {
    replacement.mode = made.mode;
    replacement.owner = made.owner;
    replacement.group = made.group;
    rc = fileSystem.SetModeAndOwner(handle, kPrivateMode, made.owner, made.group);
  }
  if (rc < 0) {
    fileSystem.Close(handle);
    return rc;
  }
  return handle;
}

int OpenNamedTemporary(FileSystem& fileSystem, Replacement& replacement) {
  int handle = NameTemporary(fileSystem, -1, replacement);
  if (handle < 0) return handle;
  FileStatus made;
  if (int rc = fileSystem.Status(handle, &made); rc < 0) {
    fileSystem.Close(handle);
    return Fail(fileSystem, replacement, rc);
  }
  replacement.mode = kNewFileMode;
  replacement.owner = made.owner;
  replacement.group = made.group;
  return handle;
}

}  // namespace

bool ReplacesAtomically(const FileStatus& status) {
  bool missing =
      status.linkCount == 0 && !status.isRegular && !status.isDirectory && !status.isSymlink;
  return missing || (status.isRegular && status.linkCount == 1);
}

void RemoveStaleTemporaries(FileSystem& fileSystem, const std::string& targetPath) {
  const std::string directory = DirectoryOf(targetPath);
  const std::string stem = "." + BaseNameOf(targetPath) + ".";
  std::vector<std::string> names;
  if (fileSystem.ReadDirectory(directory, &names) < 0) return;
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, stem)) continue;
    std::string path = JoinPath(directory, name);
    FileStatus named, held;
    if (fileSystem.PathStatus(path, false, &named) < 0 || !named.isRegular ||
        named.owner != fileSystem.UserId()) {
      continue;
    }
    int handle =
        fileSystem.Open(path, OpenRequest{.access = FileAccess::Read, .nonBlocking = true});
    if (handle < 0) continue;
    // A living run holds its temporary file locked; the lock of a killed one is gone.
    bool stale = fileSystem.Status(handle, &held) == 0 && held.inode == named.inode &&
                 held.device == named.device && fileSystem.ReadLockConflict(handle, 0, 0) == 0;
    fileSystem.Close(handle);
    if (stale) fileSystem.Remove(path);
  }
}

int BeginReplacement(FileSystem& fileSystem, Replacement* replacement) {
  Replacement& r = *replacement;
  int handle = OpenUnnamedTemporary(fileSystem, r);
  if (NoUnnamedFiles(handle)) handle = OpenNamedTemporary(fileSystem, r);
  if (handle < 0) return handle;
  // Held until the process ends, so a later run never takes this file for litter.
  int rc = fileSystem.HoldWriteLock(handle);
  if (rc == -ENOLCK || rc == -EINVAL) rc = 0;  // no locks here: nothing is ever taken for litter
  if (rc == 0 && r.hadOld) {
    r.mode = r.old.mode;
    r.owner = r.old.owner;
    r.group = r.old.group;
    rc = fileSystem.SetModeAndOwner(handle, kPrivateMode, r.owner, r.group);
  }
  if (rc < 0) {
    fileSystem.Close(handle);
    return Fail(fileSystem, r, rc);
  }
  return handle;
}

int CommitReplacement(FileSystem& fileSystem, int handle, Replacement& replacement) {
  int rc = fileSystem.Sync(handle);
  if (rc == 0) {
    rc = fileSystem.SetModeAndOwner(handle, replacement.mode, replacement.owner, replacement.group);
  }
  if (rc == 0 && replacement.tempPath.empty()) rc = NameTemporary(fileSystem, handle, replacement);
  // Closed before the rename: a failing close leaves the old file.
  int closed = fileSystem.Close(handle);
  if (rc == 0) rc = closed;
  if (rc == 0) rc = fileSystem.Rename(replacement.tempPath, replacement.targetPath);
  if (rc < 0) return Fail(fileSystem, replacement, rc);
  replacement.tempPath.clear();
  fileSystem.SetTemporaryName("");
  // The rename is on disk only once the directory is. A directory that cannot be opened
  // for the flush (no read right, or no flush there) still holds the new file.
  rc = fileSystem.SyncDirectory(DirectoryOf(replacement.targetPath));
  return rc == -EACCES || rc == -EPERM || rc == -EINVAL ? 0 : rc;
}

int DiscardReplacement(FileSystem& fileSystem, int handle, Replacement& replacement) {
  int closed = fileSystem.Close(handle);
  int removed = RemoveTemporary(fileSystem, replacement);
  return closed < 0 ? closed : removed;
}

}  // namespace orbendale
