// The rules by which the walk and what opens its finds decide whom to trust: one file, a
// shared directory, a link that takes the run nowhere its owner could not reach, a file that
// may be written in place. Each is written here once; the walk (host_walk.cc), the channels
// and the replacement use them.
#pragma once

#include <cstdint>

#include "host/file_system.h"

namespace orbendale {

constexpr std::uint32_t kStickyBit = 01000, kGroupWriteBit = 0020, kOthersWriteBit = 0002;

// Two statuses of one file: its device and inode (its names and links aside).
inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A directory where others put entries of their own (sticky and writable by everybody,
// like /tmp): there the walk trusts only the entries of the running user and of the
// directory's owner.
inline bool IsSharedDirectory(const FileStatus& directory) {
  constexpr std::uint32_t kShared = kStickyBit | kOthersWriteBit;
  return directory.isDirectory && (directory.mode & kShared) == kShared;
}

// A directory whose other users' files are never written, as the kernel's protected_regular
// and protected_fifos refuse them, whatever those are set to: sticky, and writable by its
// group or by everybody.
inline bool ProtectsOthersFiles(const FileStatus& directory) {
  return (directory.mode & kStickyBit) != 0 &&
         (directory.mode & (kGroupWriteBit | kOthersWriteBit)) != 0;
}

// An entry of the running user or of its directory's owner: one the directory's rules never
// hold against the run.
inline bool IsOwnEntry(const FileStatus& directory, const FileStatus& entry, std::uint32_t user) {
  return entry.owner == user || entry.owner == directory.owner;
}

// Whether the walk takes an entry of the directory for what its name says.
inline bool TrustsEntry(const FileStatus& directory, const FileStatus& entry, std::uint32_t user) {
  return !IsSharedDirectory(directory) || IsOwnEntry(directory, entry, user);
}

// Whether a write may open an existing entry of the directory.
inline bool MayWriteEntry(const FileStatus& directory, const FileStatus& entry,
                          std::uint32_t user) {
  return !ProtectsOthersFiles(directory) || IsOwnEntry(directory, entry, user);
}

// A link is followed only when its owner is root, the running user, or the owner of where it
// leads (reachedOwner): then no link takes the run past what its owner could reach already.
inline bool IsTrustedLink(std::uint32_t linkOwner, std::uint32_t user, std::uint32_t reachedOwner) {
  return linkOwner == 0 || linkOwner == user || linkOwner == reachedOwner;
}

// Whether the run may write the opened file in place: a file in a directory of root or of
// the running user, or one owned by the directory's owner. Else writing in place could reach
// past that owner (a hard link or device of another user there).
inline bool MayWriteInPlace(const FileStatus& directory, const FileStatus& opened,
                            std::uint32_t user) {
  return directory.owner == 0 || directory.owner == user || opened.owner == directory.owner;
}

}  // namespace orbendale
