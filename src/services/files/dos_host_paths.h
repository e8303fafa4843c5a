// Where a DOS name lies on the host. Each drive is a host directory (FileSystem::DriveRoot:
// on a host without drives, drive C: is the root directory); the current drive and directory
// are the host's working directory, each part in its DOS form. A name part finds the host
// entry spelled as in the name (as the host matches names: on Windows also by case folding
// and short names), else the entry whose DOS form it is.
#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "services/files/dos_name.h"

namespace orbendale {

// The host's working directory as the current drive and directory, and the host's drives.
// The directory is not known when the host cannot tell it, or it lies on no drive, or a
// part of it has no DOS form, or its DOS form is too long.
DosDirectory ReadCurrentDosDirectory(FileSystem& fileSystem);

// The DOS form of a host directory entry ("Calls.bbs" is "CALLS.BBS", "Newsletters" is
// "NEWSLETT.ERS"); empty when the entry has none.
std::string DosFormOf(std::string_view hostName);

struct HostFile {
  std::string fullName;  // the normalised DOS name, "C:\BBS\CALLS.BBS"
  std::string hostPath;  // "/bbs/Calls.bbs"
  bool exists = false;   // an entry of that name is there; else hostPath is where to create it
  // The host refused to tell whether the last part is there (its status, or the listing of
  // its directory, failed for a reason other than its absence): the entry may still exist,
  // perhaps under another spelling, so nothing may be opened or created under the name.
  int statusError = 0;
};

// Finds the host path of a normalised name, walking from the root: each part is the entry
// spelled as in the name when there is one, else the first entry (in byte order) whose DOS
// form is the part. In a shared directory (sticky and writable by others, like /tmp) only the
// entries of the running user and of the directory's owner are taken so; another's entry is
// taken only when it is spelled exactly as the part and no trusted entry matches, and never
// when it is a symbolic link: that is PathFileAccessError, wherever it stands. A missing
// last part keeps the name's spelling. Raises PathNotFound when a directory of the path is
// missing.
HostFile ResolveHostPath(FileSystem& fileSystem, const DosPath& path);

}  // namespace orbendale
