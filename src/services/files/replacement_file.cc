#include "services/files/replacement_file.h"

#include <cerrno>
#include <random>
#include <utility>

namespace orbendale {
namespace {

constexpr std::uint32_t kPrivateMode = 0600;
// Where no umask can be learnt (no unnamed files): a new file readable by all, as is usual.
constexpr std::uint32_t kNewFileMode = 0644;
constexpr int kNameAttempts = 8;
constexpr std::size_t kRandomDigits = 16;

// The directory part and the last part of a path; a root keeps its slash ("/", or "C:/"
// where drives have roots of their own).
struct PathParts {
  std::string directory;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  bool root = slash == 0 || path[slash - 1] == ':';
  return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

// A leading point and the suffix keep the name out of reach of any board file name.
std::string TemporaryStem(const std::string& targetName) {
  std::string stem(1, '.');
  stem.append(targetName);
  stem.push_back('.');
  return stem;
}

// A name no other process can guess or use up: 64 random bits.
std::string RandomName(const std::string& stem) {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t bits = generator();
  std::string name = stem;
  for (std::size_t i = 0; i < kRandomDigits; ++i, bits >>= 4) {
    name.push_back("0123456789abcdef"[bits & 15]);
  }
  return name;
}

bool IsTemporaryName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kRandomDigits || !name.starts_with(stem)) return false;
  return name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos;
}

bool NoUnnamedFiles(int rc) { return rc == -EOPNOTSUPP || rc == -EISDIR || rc == -EINVAL; }

bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

void CloseHandle(FileSystem& fileSystem, int* handle) {
  if (*handle >= 0) fileSystem.Close(*handle);
  *handle = -1;
}

// Gives the temporary file a fresh name: linking an unnamed one, or creating a named one.
int NameTemporary(FileSystem& fileSystem, int handle, Replacement& replacement) {
  const std::string stem = TemporaryStem(replacement.targetName);
  int rc = -EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && rc == -EEXIST; ++attempt) {
    replacement.tempName = RandomName(stem);
    // Named before the link, so a stopping signal in between finds it.
    fileSystem.SetTemporaryName(replacement.directory, replacement.tempName);
    rc = handle >= 0 ? fileSystem.LinkHandleAt(handle, replacement.directory, replacement.tempName)
                     : fileSystem.OpenAt(replacement.directory, replacement.tempName,
                                         OpenRequest{FileAccess::Write, true, true, kPrivateMode});
  }
  if (rc < 0) {
    replacement.tempName.clear();
    fileSystem.SetTemporaryName(-1, "");
  }
  return rc;
}

// Removes the named temporary file, if any; 0 or -errno.
int RemoveTemporary(FileSystem& fileSystem, Replacement& replacement) {
  if (replacement.tempName.empty()) return 0;
  int rc = fileSystem.RemoveAt(replacement.directory, replacement.tempName);
  replacement.tempName.clear();
  fileSystem.SetTemporaryName(-1, "");
  return rc == -ENOENT ? 0 : rc;
}

// The temporary file's lock goes only with its name, and the directory last.
void Release(FileSystem& fileSystem, Replacement& replacement) {
  CloseHandle(fileSystem, &replacement.lockHandle);
  CloseHandle(fileSystem, &replacement.directory);
}

int Fail(FileSystem& fileSystem, Replacement& replacement, int error) {
  RemoveTemporary(fileSystem, replacement);
  return error;
}

// An unnamed file learns the umask from its creation; then it is made private.
int OpenUnnamedTemporary(FileSystem& fileSystem, Replacement& replacement) {
  int handle = fileSystem.OpenUnnamedAt(replacement.directory, 0666);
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

// Held until the rename is done, on a second handle that outlives the written one, so a
// later run never takes this file for litter.
int HoldLock(FileSystem& fileSystem, int handle, Replacement& replacement) {
  int rc = fileSystem.HoldWriteLock(handle);
  if (rc == -ENOLCK || rc == -EINVAL) return 0;  // no locks here: nothing is taken for litter
  if (rc < 0) return rc;
  replacement.lockHandle = fileSystem.Duplicate(handle);
  return replacement.lockHandle < 0 ? replacement.lockHandle : 0;
}

}  // namespace

bool ReplacesAtomically(const FileStatus& status) {
  bool missing =
      status.linkCount == 0 && !status.isRegular && !status.isDirectory && !status.isSymlink;
  return missing || (status.isRegular && status.linkCount == 1);
}

int HoldDirectoryOf(FileSystem& fileSystem, int handle, const FileStatus& opened,
                    Replacement* replacement) {
  std::string path;
  if (int rc = fileSystem.HandlePath(handle, &path); rc < 0) return rc;
  PathParts parts = SplitPath(path);
  replacement->targetName = std::move(parts.name);
  replacement->directory = fileSystem.OpenDirectory(parts.directory);
  if (replacement->directory < 0) return replacement->directory;
  // The path may have been changed since the kernel answered: the directory now held counts
  // only if the file's entry in it is still the opened file itself.
  FileStatus there;
  int rc = fileSystem.StatusAt(replacement->directory, replacement->targetName, &there);
  if (rc == 0 && (!there.isRegular || !SameFile(there, opened))) rc = -ENOENT;
  if (rc < 0) CloseHandle(fileSystem, &replacement->directory);
  return rc;
}

int HoldDirectoryFor(FileSystem& fileSystem, const std::string& path, Replacement* replacement) {
  PathParts parts = SplitPath(path);
  replacement->targetName = std::move(parts.name);
  replacement->directory = fileSystem.OpenDirectory(parts.directory);
  return replacement->directory < 0 ? replacement->directory : 0;
}

void RemoveStaleTemporaries(FileSystem& fileSystem, const Replacement& replacement) {
  const std::string stem = TemporaryStem(replacement.targetName);
  const int directory = replacement.directory;
  std::vector<std::string> names;
  if (fileSystem.ReadDirectoryAt(directory, &names) < 0) return;
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, stem)) continue;
    FileStatus named, held;
    if (fileSystem.StatusAt(directory, name, &named) < 0 || !named.isRegular ||
        named.owner != fileSystem.UserId()) {
      continue;
    }
    // Not through a link, and never waiting: whatever was put there meanwhile stays closed.
    int handle = fileSystem.OpenAt(directory, name,
                                   OpenRequest{.access = FileAccess::Read, .nonBlocking = true});
    if (handle < 0) continue;
    // A living run holds its temporary file locked; the lock of a killed one is gone.
    bool stale = fileSystem.Status(handle, &held) == 0 && held.isRegular && SameFile(held, named) &&
                 fileSystem.ReadLockConflict(handle, 0, 0) == 0;
    fileSystem.Close(handle);
    if (stale) fileSystem.RemoveAt(directory, name);
  }
}

int BeginReplacement(FileSystem& fileSystem, Replacement* replacement) {
  Replacement& r = *replacement;
  int handle = OpenUnnamedTemporary(fileSystem, r);
  if (NoUnnamedFiles(handle)) handle = OpenNamedTemporary(fileSystem, r);
  if (handle < 0) return handle;
  int rc = HoldLock(fileSystem, handle, r);
  if (rc == 0 && r.hadOld) {
    r.mode = r.old.mode;
    r.owner = r.old.owner;
    r.group = r.old.group;
    rc = fileSystem.SetModeAndOwner(handle, kPrivateMode, r.owner, r.group);
  }
  if (rc < 0) {
    fileSystem.Close(handle);
    Fail(fileSystem, r, rc);
    CloseHandle(fileSystem, &r.lockHandle);
    return rc;
  }
  return handle;
}

int CommitReplacement(FileSystem& fileSystem, int handle, Replacement& replacement) {
  // Mode and owner before the flush, so that the disk has the file whole once it has it.
  int rc =
      fileSystem.SetModeAndOwner(handle, replacement.mode, replacement.owner, replacement.group);
  if (rc == 0) rc = fileSystem.Sync(handle);
  if (rc == 0 && replacement.tempName.empty()) rc = NameTemporary(fileSystem, handle, replacement);
  // Closed before the rename: a failing close leaves the old file.
  int closed = fileSystem.Close(handle);
  if (rc == 0) rc = closed;
  if (rc == 0)
    rc = fileSystem.RenameAt(replacement.directory, replacement.tempName, replacement.targetName);
  if (rc < 0) {
    Fail(fileSystem, replacement, rc);
    Release(fileSystem, replacement);
    return rc;
  }
  replacement.tempName.clear();
  fileSystem.SetTemporaryName(-1, "");
  CloseHandle(fileSystem, &replacement.lockHandle);
  // The rename is on disk only once the directory is. A directory that cannot be flushed
  // (held for searching only, or no flush there) still holds the new file.
  rc = fileSystem.Sync(replacement.directory);
  Release(fileSystem, replacement);
  return rc == -EACCES || rc == -EPERM || rc == -EINVAL ? 0 : rc;
}

int DiscardReplacement(FileSystem& fileSystem, int handle, Replacement& replacement) {
  int closed = handle >= 0 ? fileSystem.Close(handle) : 0;
  int removed = RemoveTemporary(fileSystem, replacement);
  Release(fileSystem, replacement);
  return closed < 0 ? closed : removed;
}

}  // namespace orbendale
