#include "view/view_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "host/process.h"
#include "runtime/errors/message_table.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/held_handle.h"
#include "runtime/files/host_errors.h"
#include "runtime/files/host_walk.h"
#include "runtime/files/replacement_file.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kFifoType = 0010000;
constexpr std::uint32_t kCharacterDeviceType = 0020000;
constexpr std::uint32_t kBlockDeviceType = 0060000;
constexpr std::uint32_t kSocketType = 0140000;

std::string HostReason(int error) { return std::strerror(error); }

std::string UserWords(std::uint32_t user) {
  return user == 0 ? std::string("root") : "user " + std::to_string(user);
}

// What a file that is neither a plain file nor a directory is, in words.
std::string KindWords(const FileStatus& status) {
  switch (status.typeBits & kTypeMask) {
    case kFifoType:
      return "a FIFO (named pipe)";
    case kCharacterDeviceType:
    case kBlockDeviceType:
      return "a device";
    case kSocketType:
      return "a socket";
    default:
      return "not a plain file";
  }
}

// The walk's refusal as the viewer tells it; the run's error numbers back in the host's words.
std::string WalkReason(const RunError& error, const WalkRefusalDetail& refusal,
                       std::string_view notDone) {
  const std::string link = ShownPath(refusal.hostPath);
  switch (refusal.reason) {
    case WalkRefusal::UnsafeLink:
      return "the link " + link + " of " + UserWords(refusal.owner) + " leads " +
             (refusal.reachesDirectory ? "to a directory of " : "into a directory of ") +
             UserWords(refusal.reachedOwner) + ": not followed";
    case WalkRefusal::SharedDirectoryLink:
      return "the link " + link + " of " + UserWords(refusal.owner) +
             " lies in a directory others may write: not followed";
    case WalkRefusal::Mismatch:
      return "changed while it was opened: " + std::string(notDone);
    case WalkRefusal::None:
    default:
      break;
  }
  switch (error.number()) {
    case FileNotFound:
    case PathNotFound:
      return HostReason(ENOENT);
    case PathFileAccessError:
      return HostReason(EACCES);
    case DeviceUnavailable:
      return HostReason(ENODEV);
    default:
      return std::string(ErrorMessage(error.id()));
  }
}

// A plain file of several names, or a device, in a directory of another user (not root, not
// the running user) and not that user's own: through it the viewer could reach a file of
// someone else. The run's rule for what it reads or writes in place.
bool ReachesPastDirectoryOwner(FileSystem& fileSystem, const WalkedEntry& entry,
                               const FileStatus& opened) {
  return !ReplacesAtomically(opened) && !MayWriteInPlace(entry, opened, fileSystem.UserId());
}

std::string InPlaceRefusal(const WalkedEntry& entry, const FileStatus& opened,
                           std::string_view notDone) {
  const std::string what = opened.isRegular ? "a file of several names" : KindWords(opened);
  return what + " of " + UserWords(opened.owner) + " in a directory of " +
         UserWords(entry.directoryStatus.owner) + ": " + std::string(notDone);
}

// 0, or -errno.
int WriteAll(FileSystem& fileSystem, int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t put = fileSystem.Write(handle, bytes.data(), bytes.size());
    if (put < 0) return static_cast<int>(put);
    if (put == 0) return -EIO;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

std::string ReadOpened(FileSystem& fileSystem, int handle, std::size_t limit, std::string* bytes) {
  std::string read(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < read.size()) {
    const std::int64_t got = fileSystem.ReadAt(handle, read.data() + filled, read.size() - filled,
                                               static_cast<std::int64_t>(filled));
    if (got < 0) return HostReason(static_cast<int>(-got));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  read.resize(filled);
  *bytes = std::move(read);
  return {};
}

// The bytes into the file opened for writing, where it is: a plain file is cut first.
std::string WriteInPlace(FileSystem& fileSystem, HeldHandle file, const FileStatus& opened,
                         std::string_view bytes) {
  int rc = opened.isRegular ? fileSystem.Truncate(file.Get(), 0) : 0;
  if (rc == 0) rc = WriteAll(fileSystem, file.Get(), bytes);
  const int closed = file.Close();
  if (rc == 0) rc = closed;
  return rc < 0 ? HostReason(-rc) : std::string();
}

std::string WriteWalked(FileSystem& fileSystem, WalkedEntry& entry, std::string_view bytes,
                        WalkRefusalDetail* refusal) {
  if (entry.exists && entry.status.isDirectory) return HostReason(EISDIR);
  HeldHandle old;
  FileStatus opened;
  const bool hadOld = entry.exists && !entry.status.isSymlink;
  if (hadOld) {
    // Opened for writing as a plain write would open it, so its rights decide; never waiting
    // for a FIFO's reader.
    if (int rc = OpenWalked(fileSystem, entry, OpenRequest{.access = FileAccess::Write}, &old,
                            &opened, refusal);
        rc < 0) {
      return HostReason(-rc);
    }
    if (!ReplacesAtomically(opened)) {
      if (ReachesPastDirectoryOwner(fileSystem, entry, opened)) {
        return InPlaceRefusal(entry, opened, "not written");
      }
      return WriteInPlace(fileSystem, std::move(old), opened, bytes);
    }
  }
  // Nothing there, a link, or a plain file of one name: a new file takes the name.
  std::unique_ptr<Replacement> replacement;
  int rc = BeginReplacement(fileSystem, entry, hadOld ? &opened : nullptr, &replacement, refusal);
  if (hadOld && WritesInPlaceInstead(rc)) {
    return WriteInPlace(fileSystem, std::move(old), opened, bytes);
  }
  if (rc == 0) rc = WriteAll(fileSystem, replacement->File(), bytes);
  if (rc == 0) rc = replacement->Commit();
  return rc < 0 ? HostReason(-rc) : std::string();
}

}  // namespace

std::string ReadViewedFile(FileSystem& fileSystem, const std::string& hostPath, std::size_t limit,
                           std::string* bytes) {
  WalkRefusalDetail refusal;
  try {
    const WalkedEntry entry =
        WalkHostPath(fileSystem, hostPath, HostStep::OpenInput, true, &refusal);
    if (!entry.exists) return HostReason(ENOENT);
    if (entry.status.isDirectory) return HostReason(EISDIR);
    if (!entry.status.isRegular) return KindWords(entry.status) + ", not a file: not read";
    HeldHandle file;
    FileStatus opened;
    if (int rc = OpenWalked(fileSystem, entry, OpenRequest{}, &file, &opened, &refusal); rc < 0) {
      return HostReason(-rc);
    }
    if (ReachesPastDirectoryOwner(fileSystem, entry, opened)) {
      return InPlaceRefusal(entry, opened, "not read");
    }
    return ReadOpened(fileSystem, file.Get(), limit, bytes);
  } catch (const RunError& error) {
    return WalkReason(error, refusal, "not read");
  }
}

std::string WriteViewFile(FileSystem& fileSystem, const std::string& hostPath,
                          std::string_view bytes) {
  WalkRefusalDetail refusal;
  try {
    WalkedEntry entry = WalkHostPath(fileSystem, hostPath, HostStep::OpenOutput, false, &refusal);
    return WriteWalked(fileSystem, entry, bytes, &refusal);
  } catch (const RunError& error) {
    return WalkReason(error, refusal, "not written");
  }
}

}  // namespace orbendale
