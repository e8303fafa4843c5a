// Replacing a file whole: the new contents go to a temporary file in the file's own
// directory, which is flushed to disk and then renamed over the file, so a reader sees either
// the whole old file or the whole new one, and a failure part-way leaves the old file as it
// was; a missing file is created by the rename. Only a plain file is replaced so, in a
// directory that takes a new file, with an owner that can carry over: anything else (a
// device, a FIFO, a file of several names) gets the bytes in place through the handle the
// kernel opened, as a plain write would (FileChannels::OpenForReplacement).
//
// The directory is the one the walk of the name ended in (runtime/files/host_walk.h), held
// open from there on, and every step works in it, never by a path: whatever another user
// renames or links above it meanwhile, the run creates, renames and removes entries only in
// the directory the file really lies in.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_system.h"
#include "runtime/files/held_handle.h"

namespace orbendale {

// True when a file of that status is replaced whole by a rename: a regular file with exactly
// one name. A device, a FIFO, a socket or a file with several hard links is written in place
// (the bytes go into it, every name shows them). A file that does not exist is given as
// FileStatus{} (no kind, no link): true, since the rename creates it.
bool ReplacesAtomically(const FileStatus& status);

struct Replacement {
  HeldHandle directory;    // the directory the file lies in, held open
  std::string targetName;  // the entry renamed over, in that directory
  std::string tempName;    // the temporary file's entry; empty while it has none (unnamed)
  HeldHandle lock;         // keeps the temporary file's lock until the rename is done
  bool hadOld = false;     // the target existed: its mode, owner and group carry over
  FileStatus old;
  std::uint32_t mode = 0;  // the mode the new file gets at commit
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Removes the temporary files that earlier runs of this user left beside the target when they
// were killed: those of its own naming that no living run holds locked. Others' files, links
// and anything but a plain file stay.
void RemoveStaleTemporaries(FileSystem& fileSystem, const Replacement& replacement);

// Creates the temporary file beside the target in the held directory (directory, targetName,
// hadOld and old set by the caller): unnamed where the file system allows it, else under a
// fresh random name; mode 0600 until the commit; owned as the old file is. Returns 0 with
// file holding it open for writing, or -errno: -EPERM when the old owner or group cannot be
// given to it. The directory stays held either way.
int BeginReplacement(FileSystem& fileSystem, Replacement* replacement, HeldHandle* file);

// Gives the temporary file its mode and owner, flushes it, names it if it is unnamed, closes
// it, renames it over the target and flushes the directory. On failure the temporary file is
// removed and -errno returned. Every handle is closed either way, the directory too.
int CommitReplacement(FileSystem& fileSystem, HeldHandle file, Replacement& replacement);

// Closes and removes the temporary file; the target stays as it was. Returns 0 or the
// -errno of a failed close (the file is removed even then). file may hold nothing. Every
// handle is closed, the directory too.
int DiscardReplacement(FileSystem& fileSystem, HeldHandle file, Replacement& replacement);

}  // namespace orbendale
