// Replacing a file whole: the new contents go to a temporary file in the file's own
// directory, which is flushed to disk and then renamed over the file, so a reader sees either
// the whole old file or the whole new one, and a failure part-way leaves the old file as it
// was. Only a plain file is replaced this way (see ReplacesAtomically); anything else is
// written in place through the handle the kernel opened, as a plain write would.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_system.h"

namespace orbendale {

// True when a file of that status is replaced whole by a rename: a regular file with exactly
// one name. A device, a FIFO, a socket or a file with several hard links is written in place
// (the bytes go into it, every name shows them). A file that does not exist is given as
// FileStatus{} (no kind, no link): true, since the rename creates it. Whether the directory
// takes a temporary file and whether the owner can carry over decide as well (FileChannels).
bool ReplacesAtomically(const FileStatus& status);

struct Replacement {
  std::string targetPath;  // the path renamed over: where the file really lies
  std::string tempPath;    // the temporary file's name; empty while it has none (unnamed)
  bool hadOld = false;     // the target existed: its mode, owner and group carry over
  FileStatus old;
  std::uint32_t mode = 0;  // the mode the new file gets at commit
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Removes the temporary files that earlier runs of this user left beside the target when they
// were killed: those of its own naming that no living run holds locked. Others' files stay.
void RemoveStaleTemporaries(FileSystem& fileSystem, const std::string& targetPath);

// Creates the temporary file beside replacement->targetPath (hadOld and old set by the
// caller): unnamed where the file system allows it, else under a fresh random name; mode 0600
// until the commit; owned as the old file is. Returns its handle for writing, or -errno:
// -EPERM when the old owner or group cannot be given to it.
int BeginReplacement(FileSystem& fileSystem, Replacement* replacement);

// Flushes the temporary file, gives it its mode and owner, names it if it is unnamed, renames
// it over the target, closes it and flushes the directory. On failure the temporary file is
// removed and -errno returned; the handle is closed either way.
int CommitReplacement(FileSystem& fileSystem, int handle, Replacement& replacement);

// Closes and removes the temporary file; the target stays as it was. Returns 0 or the
// -errno of a failed close (the file is removed even then).
int DiscardReplacement(FileSystem& fileSystem, int handle, Replacement& replacement);

}  // namespace orbendale
