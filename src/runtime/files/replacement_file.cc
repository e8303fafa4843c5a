#include "runtime/files/replacement_file.h"

#include <cerrno>
#include <random>
#include <utility>

#include "host/process.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/host_errors.h"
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
    std::seed_seq seed{UnguessableBits(), UnguessableBits(), UnguessableBits(), UnguessableBits()};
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

// The entry under the name is still what the walk found: the old file opened (expected), or
// nothing where expected is null.
bool StillTheWalkedEntry(FileSystem& fileSystem, const WalkedEntry& entry,
                         const FileStatus* expected, FileStatus* there) {
  const int rc = fileSystem.StatusAt(entry.directory.Get(), entry.name, there);
  return expected == nullptr ? rc == -ENOENT : rc == 0 && SameFile(*there, *expected);
}

}  // namespace

bool ReplacesAtomically(const FileStatus& status) {
  bool missing =
      status.linkCount == 0 && !status.isRegular && !status.isDirectory && !status.isSymlink;
  return missing || (status.isRegular && status.linkCount == 1);
}

bool WritesInPlaceInstead(int rc) { return rc < 0 && RefusesAccess(HostStep::CreateOutput, -rc); }

void RemoveStaleTemporaries(FileSystem& fileSystem, int directory, const std::string& targetName) {
  const std::string stem = TemporaryStem(targetName);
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

int BeginReplacement(FileSystem& fileSystem, WalkedEntry& entry, const FileStatus* old,
                     std::unique_ptr<Replacement>* made, WalkRefusalDetail* refusal) {
  // Where no old file is given, an entry the walk found (a link to be replaced) must stay it.
  const FileStatus* expected = old != nullptr ? old : entry.exists ? &entry.status : nullptr;
  FileStatus there;
  if (!StillTheWalkedEntry(fileSystem, entry, expected, &there)) {
    if (refusal != nullptr) {
      *refusal = WalkRefusalDetail{WalkRefusal::Mismatch,
                                   entry.HostPath(),
                                   there.owner,
                                   old != nullptr ? old->owner : entry.directoryStatus.owner,
                                   false,
                                   {}};
    }
    RaiseRunError(PathFileAccessError);
  }
  auto replacement =
      std::make_unique<Replacement>(fileSystem, std::move(entry.directory), entry.name);
  RemoveStaleTemporaries(fileSystem, replacement->directory_.Get(), entry.name);
  if (int rc = replacement->Begin(old); rc < 0) return rc;
  *made = std::move(replacement);
  return 0;
}

Replacement::Replacement(FileSystem& fileSystem, HeldHandle directory, std::string targetName)
    : fileSystem_(fileSystem),
      directory_(std::move(directory)),
      targetName_(std::move(targetName)) {}

// The temporary file closed and its name gone first; then the lock and the directory go as
// the members do, the lock before the directory.
Replacement::~Replacement() {
  file_.Close();
  RemoveTemporary();
}

int Replacement::Begin(const FileStatus* old) {
  int rc = OpenUnnamed();
  if (NoUnnamedFiles(rc)) rc = OpenNamed(old != nullptr);
  if (rc == 0) rc = HoldLock();
  if (rc == 0 && old != nullptr) {
    mode_ = old->mode;
    owner_ = old->owner;
    group_ = old->group;
    rc = fileSystem_.SetModeAndOwner(file_.Get(), kPrivateMode, owner_, group_);
  }
  return rc;
}

// An unnamed file learns the umask from its creation; then it is made private.
int Replacement::OpenUnnamed() {
  int handle = fileSystem_.OpenUnnamedAt(directory_.Get(), kNewFileMode);
  if (handle < 0) return handle;
  HeldHandle made(fileSystem_, handle);
  FileStatus status;
  int rc = fileSystem_.Status(made.Get(), &status);
  if (rc == 0) {
    mode_ = status.mode;
    owner_ = status.owner;
    group_ = status.group;
    rc = fileSystem_.SetModeAndOwner(made.Get(), kPrivateMode, status.owner, status.group);
  }
  if (rc == 0) file_ = std::move(made);
  return rc;
}

// A named file is private from the start where an old file's mode is to come; for a new
// one it learns the umask from its creation, as an unnamed one does, while it is still
// empty and has the very mode the new file gets, and is then made private.
int Replacement::OpenNamed(bool hadOld) {
  int rc = NameTemporary(hadOld ? kPrivateMode : kNewFileMode);
  if (rc < 0) return rc;
  file_ = HeldHandle(fileSystem_, rc);
  FileStatus status;
  rc = fileSystem_.Status(file_.Get(), &status);
  if (rc == 0 && !hadOld) {
    rc = fileSystem_.SetModeAndOwner(file_.Get(), kPrivateMode, status.owner, status.group);
  }
  mode_ = status.mode;
  owner_ = status.owner;
  group_ = status.group;
  return rc;
}

// Gives the temporary file a fresh name: linking the unnamed one held, or creating a named one
// with the mode (returning its handle).
int Replacement::NameTemporary(std::uint32_t mode) {
  const std::string stem = TemporaryStem(targetName_);
  const int directory = directory_.Get();
  int rc = -EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && rc == -EEXIST; ++attempt) {
    tempName_ = RandomName(stem);
    // Named before the link, so a stopping signal in between finds it.
    fileSystem_.SetTemporaryName(directory, tempName_);
    rc = file_ ? fileSystem_.LinkHandleAt(file_.Get(), directory, tempName_)
               : fileSystem_.OpenAt(directory, tempName_,
                                    OpenRequest{FileAccess::Write, true, true, mode});
  }
  if (rc < 0) {
    tempName_.clear();
    fileSystem_.SetTemporaryName(-1, "");
  }
  return rc;
}

// Held until the name is gone, on a second handle that outlives the written one, so a later
// run never takes this file for litter.
int Replacement::HoldLock() {
  int rc = fileSystem_.HoldWriteLock(file_.Get());
  if (rc == -ENOLCK || rc == -EINVAL) return 0;  // no locks here: nothing is taken for litter
  if (rc < 0) return rc;
  int duplicate = fileSystem_.Duplicate(file_.Get());
  if (duplicate < 0) return duplicate;
  lock_ = HeldHandle(fileSystem_, duplicate);
  return 0;
}

// Removes the named temporary file, if any; 0 or -errno.
int Replacement::RemoveTemporary() {
  if (tempName_.empty()) return 0;
  int rc = fileSystem_.RemoveAt(directory_.Get(), tempName_);
  tempName_.clear();
  fileSystem_.SetTemporaryName(-1, "");
  return rc == -ENOENT ? 0 : rc;
}

int Replacement::Commit() {
  // Mode and owner before the flush, so that the disk has the file whole once it has it.
  int rc = fileSystem_.SetModeAndOwner(file_.Get(), mode_, owner_, group_);
  if (rc == 0) rc = fileSystem_.Sync(file_.Get());
  if (rc == 0 && tempName_.empty()) rc = NameTemporary(kPrivateMode);
  // Closed before the rename: a failing close leaves the old file.
  const int closed = file_.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) rc = fileSystem_.RenameAt(directory_.Get(), tempName_, targetName_);
  if (rc < 0) return rc;  // the temporary file goes with the replacement
  tempName_.clear();
  fileSystem_.SetTemporaryName(-1, "");
  // The rename is on disk only once the directory is. A directory that cannot be flushed
  // (held for searching only, or no flush there) still holds the new file.
  rc = fileSystem_.Sync(directory_.Get());
  return rc == -EACCES || rc == -EPERM || rc == -EINVAL ? 0 : rc;
}

int Replacement::Discard() {
  const int closed = file_.Close();
  const int removed = RemoveTemporary();
  return closed < 0 ? closed : removed;
}

}  // namespace orbendale
