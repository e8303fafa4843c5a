// Replacing a file whole: the new contents go to a temporary file in the same directory,
// which is flushed to disk and then renamed over the old name, so a reader sees either the
// whole old file or the whole new one, and a failure part-way leaves the old file as it was.
#pragma once

#include <string>

#include "host/file_system.h"

namespace orbendale {

struct Replacement {
  std::string targetPath;  // the file replaced: the end of any chain of symbolic links
  std::string tempPath;
  bool hadOld = false;  // the target existed; its mode and owner carry over
  FileStatus old;
};

// Whether a file in this state is replaced by renaming a new file over it: a plain file, a
// regular file with one link. Anything else (a device, a FIFO, a file with other names) is
// written in place, so that it stays what it is. A missing file has nothing to keep.
bool ReplacesAtomically(const FileStatus& status);

// Creates the temporary file beside the target. Returns its handle for writing, or -errno
// when no temporary file can be made there.
int BeginReplacement(FileSystem& fileSystem, const std::string& hostPath, Replacement* replacement);

// Flushes the temporary file, gives it the old file's mode and owner, closes it, renames it
// over the target and flushes the directory. On failure the temporary file is removed and
// -errno returned; the handle is closed either way.
int CommitReplacement(FileSystem& fileSystem, int handle, const Replacement& replacement);

// Closes and removes the temporary file; the target stays as it was. Returns 0 or the
// -errno of a failed close (the file is removed even then).
int DiscardReplacement(FileSystem& fileSystem, int handle, const Replacement& replacement);

}  // namespace orbendale
