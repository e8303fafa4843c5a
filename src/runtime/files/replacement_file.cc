#include "runtime/files/replacement_file.h"

#include <cerrno>
#include <random>
#include <utility>

#include "runtime/files/walk_rules.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kPrivateMode = 0600;
// What a new file is made with, less the umask.
constexpr std::uint32_t kNewFileMode = 0666;
constexpr int kNameAttempts = 8;
constexpr std::size_t kRandomDigits = 16;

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

// Gives the temporary file a fresh name: linking an unnamed one, or creating a named one
// with the mode.
int NameTemporary(FileSystem& fileSystem, int handle, Replacement& replacement,
                  std::uint32_t mode = kPrivateMode) {
  const std::string stem = TemporaryStem(replacement.targetName);
  const int directory = replacement.directory.Get();
  int rc = -EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && rc == -EEXIST; ++attempt) {
    replacement.tempName = RandomName(stem);
    // Named before the link, so a stopping signal in between finds it.
    fileSystem.SetTemporaryName(directory, replacement.tempName);
    rc = handle >= 0 ? fileSystem.LinkHandleAt(handle, directory, replacement.tempName)
                     : fileSystem.OpenAt(directory, replacement.tempName,
                                         OpenRequest{FileAccess::Write, true, true, mode});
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
  int rc = fileSystem.RemoveAt(replacement.directory.Get(), replacement.tempName);
  replacement.tempName.clear();
  fileSystem.SetTemporaryName(-1, "");
  return rc == -ENOENT ? 0 : rc;
}

// The temporary file's lock goes only with its name, and the directory last.
void Release(Replacement& replacement) {
  replacement.lock.Close();
  replacement.directory.Close();
}

int Fail(FileSystem& fileSystem, Replacement& replacement, int error) {
  RemoveTemporary(fileSystem, replacement);
  return error;
}

// An unnamed file learns the umask from its creation; then it is made private.
int OpenUnnamedTemporary(FileSystem& fileSystem, Replacement& replacement, HeldHandle* file) {
  int handle = fileSystem.OpenUnnamedAt(replacement.directory.Get(), kNewFileMode);
  if (handle < 0) return handle;
  HeldHandle made(fileSystem, handle);
  FileStatus status;
  int rc = fileSystem.Status(made.Get(), &status);
  if (rc == 0) {
    replacement.mode = status.mode;
    replacement.owner = status.owner;
    replacement.group = status.group;
    rc = fileSystem.SetModeAndOwner(made.Get(), kPrivateMode, status.owner, status.group);
  }
  if (rc == 0) *file = std::move(made);
  return rc;
}

// A named file is private from the start where an old file's mode is to come; for a new
// one it learns the umask from its creation, as an unnamed one does, while it is still
// empty and has the very mode the new file gets, and is then made private.
int OpenNamedTemporary(FileSystem& fileSystem, Replacement& replacement, HeldHandle* file) {
  int handle =
      NameTemporary(fileSystem, -1, replacement, replacement.hadOld ? kPrivateMode : kNewFileMode);
  if (handle < 0) return handle;
  HeldHandle made(fileSystem, handle);
  FileStatus status;
  int rc = fileSystem.Status(handle, &status);
  if (rc == 0 && !replacement.hadOld) {
    rc = fileSystem.SetModeAndOwner(handle, kPrivateMode, status.owner, status.group);
  }
  if (rc < 0) {
    made.Close();
    return Fail(fileSystem, replacement, rc);
  }
  replacement.mode = status.mode;
  replacement.owner = status.owner;
  replacement.group = status.group;
  *file = std::move(made);
  return 0;
}

// Held until the rename is done, on a second handle that outlives the written one, so a
// later run never takes this file for litter.
int HoldLock(FileSystem& fileSystem, int handle, Replacement& replacement) {
  int rc = fileSystem.HoldWriteLock(handle);
  if (rc == -ENOLCK || rc == -EINVAL) return 0;  // no locks here: nothing is taken for litter
  if (rc < 0) return rc;
  int duplicate = fileSystem.Duplicate(handle);
  if (duplicate < 0) return duplicate;
  replacement.lock = HeldHandle(fileSystem, duplicate);
  return 0;
}

}  // namespace

bool ReplacesAtomically(const FileStatus& status) {
  bool missing =
      status.linkCount == 0 && !status.isRegular && !status.isDirectory && !status.isSymlink;
  return missing || (status.isRegular && status.linkCount == 1);
}

void RemoveStaleTemporaries(FileSystem& fileSystem, const Replacement& replacement) {
  const std::string stem = TemporaryStem(replacement.targetName);
  const int directory = replacement.directory.Get();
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
    HeldHandle file(fileSystem, fileSystem.OpenAt(
                                    directory, name,
                                    OpenRequest{.access = FileAccess::Read, .nonBlocking = true}));
    if (!file) continue;
    // A living run holds its temporary file locked; the lock of a killed one is gone.
    bool stale = fileSystem.Status(file.Get(), &held) == 0 && held.isRegular &&
                 SameFile(held, named) && fileSystem.ReadLockConflict(file.Get(), 0, 0) == 0;
    file.Close();
    if (stale) fileSystem.RemoveAt(directory, name);
  }
}

int BeginReplacement(FileSystem& fileSystem, Replacement* replacement, HeldHandle* file) {
  Replacement& r = *replacement;
  HeldHandle made;
  int rc = OpenUnnamedTemporary(fileSystem, r, &made);
  if (NoUnnamedFiles(rc)) rc = OpenNamedTemporary(fileSystem, r, &made);
  if (rc < 0) return rc;
  rc = HoldLock(fileSystem, made.Get(), r);
  if (rc == 0 && r.hadOld) {
    r.mode = r.old.mode;
    r.owner = r.old.owner;
    r.group = r.old.group;
    rc = fileSystem.SetModeAndOwner(made.Get(), kPrivateMode, r.owner, r.group);
  }
  if (rc < 0) {
    made.Close();
    Fail(fileSystem, r, rc);
    r.lock.Close();
    return rc;
  }
  *file = std::move(made);
  return 0;
}

int CommitReplacement(FileSystem& fileSystem, HeldHandle file, Replacement& replacement) {
  // Mode and owner before the flush, so that the disk has the file whole once it has it.
  int rc = fileSystem.SetModeAndOwner(file.Get(), replacement.mode, replacement.owner,
                                      replacement.group);
  if (rc == 0) rc = fileSystem.Sync(file.Get());
  if (rc == 0 && replacement.tempName.empty()) {
    rc = NameTemporary(fileSystem, file.Get(), replacement);
  }
  // Closed before the rename: a failing close leaves the old file.
  int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) {
    rc = fileSystem.RenameAt(replacement.directory.Get(), replacement.tempName,
                             replacement.targetName);
  }
  if (rc < 0) {
    Fail(fileSystem, replacement, rc);
    Release(replacement);
    return rc;
  }
  replacement.tempName.clear();
  fileSystem.SetTemporaryName(-1, "");
  replacement.lock.Close();
  // The rename is on disk only once the directory is. A directory that cannot be flushed
  // (held for searching only, or no flush there) still holds the new file.
  rc = fileSystem.Sync(replacement.directory.Get());
  Release(replacement);
  return rc == -EACCES || rc == -EPERM || rc == -EINVAL ? 0 : rc;
}

int DiscardReplacement(FileSystem& fileSystem, HeldHandle file, Replacement& replacement) {
  int closed = file.Close();
  int removed = RemoveTemporary(fileSystem, replacement);
  Release(replacement);
  return closed < 0 ? closed : removed;
}

}  // namespace orbendale
