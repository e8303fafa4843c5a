// Replacing a file whole: the new contents go to a temporary file in the file's own
// directory, which is flushed to disk and then renamed over the file, so a reader sees either
// the whole old file or the whole new one, and a failure part-way leaves the old file as it
// was; a missing file is created by the rename. Only a plain file is replaced so, in a
// directory that takes a new file, with an owner that can carry over: anything else (a
// device, a FIFO, a file of several names) gets the bytes in place through the handle the
// kernel opened, as a plain write would. This header is where that promise and its rules are
// told; the run's channels (FileChannels::OpenForReplacement), the viewer's -o and the check
// all go by it.
//
// The directory is the one the walk of the name ended in (runtime/files/host_walk.h), held
// open from there on, and every step works in it, never by a path: whatever another user
// renames or links above it meanwhile, the run creates, renames and removes entries only in
// the directory the file really lies in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/file_system.h"
#include "runtime/files/held_handle.h"
#include "runtime/files/host_walk.h"

namespace orbendale {

// True when a file of that status is replaced whole by a rename: a regular file with exactly
// one name. A device, a FIFO, a socket or a file with several hard links is written in place
// (the bytes go into it, every name shows them). A file that does not exist is given as
// FileStatus{} (no kind, no link): true, since the rename creates it.
bool ReplacesAtomically(const FileStatus& status);

// True when a replacement of an existing file that could not begin (rc, -errno) leaves that
// file to be written in place instead: a directory the run may not add a file to, or an owner
// the run cannot give a new file. Any other failure is the run's error.
bool WritesInPlaceInstead(int rc);

// A replacement under way: the temporary file beside the target, open for writing, its lock,
// and the directory the walk holds. Until Commit renames it over the target, going away
// (destroyed, Discard, a failed Commit) closes and removes the temporary file, lets go of the
// lock and the directory, and leaves the target as it was.
class Replacement {
 public:
  Replacement(FileSystem& fileSystem, HeldHandle directory, std::string targetName);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The temporary file, for writing the new contents.
  int File() const { return file_.Get(); }

  // Gives the temporary file its mode and owner (the old file's, else those of a new file),
  // flushes it, names it if it is unnamed, closes it, renames it over the target and flushes
  // the directory. 0, or -errno with the target as it was (the temporary file goes with the
  // replacement). Once called, the replacement is only to go away.
  int Commit();
  // Closes and removes the temporary file now, for the errors: 0, or the -errno of a failed
  // close or removal (the file is removed even then). The target stays as it was.
  int Discard();

 private:
  friend int BeginReplacement(FileSystem&, WalkedEntry&, const FileStatus*,
                              std::unique_ptr<Replacement>*, WalkRefusalDetail*);
  int Begin(const FileStatus* old);
  int OpenUnnamed();
  int OpenNamed(bool hadOld);
  int NameTemporary(std::uint32_t mode);
  int HoldLock();
  int RemoveTemporary();

  FileSystem& fileSystem_;
  HeldHandle directory_;    // closed last, after the lock
  std::string targetName_;  // the entry renamed over, in that directory
  std::string tempName_;    // the temporary file's entry; empty while it has none (unnamed)
  HeldHandle lock_;         // keeps the temporary file's lock until its name is gone
  HeldHandle file_;         // the temporary file, open for writing until the commit
  std::uint32_t mode_ = 0;  // what the new file gets at the commit
  std::uint32_t owner_ = 0;
  std::uint32_t group_ = 0;
};

// Begins replacing the entry the walk found, in the directory it holds (taken from entry):
// old is the status of the old file as opened for writing, or nullptr where there is none (a
// missing entry, or a link the new file is to replace). First the entry must still be what the
// walk found, the old file or nothing (else another file came under the name meanwhile, which
// the rename would take away): raises PathFileAccessError (Mismatch, in refusal) if not. Then
// the temporary files earlier runs left (RemoveStaleTemporaries) go, and the temporary file is
// made: unnamed where the file system allows it, else under a fresh random name; mode 0600
// until the commit; owned as the old file is. Returns 0 with made holding the replacement, or
// -errno with nothing left (-EPERM: the old owner or group cannot be given to a new file).
int BeginReplacement(FileSystem& fileSystem, WalkedEntry& entry, const FileStatus* old,
                     std::unique_ptr<Replacement>* made, WalkRefusalDetail* refusal = nullptr);

// Removes the temporary files that earlier runs of this user left beside the target when they
// were killed: those of its own naming that no living run holds locked. Others' files, links
// and anything but a plain file stay.
void RemoveStaleTemporaries(FileSystem& fileSystem, int directory, const std::string& targetName);

}  // namespace orbendale
