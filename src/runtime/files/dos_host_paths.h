// Where a DOS name lies on the host. Each drive is a host directory (FileSystem::DriveRoot:
// on a host without drives, drive C: is the root directory); the current drive and directory
// are the host's working directory, each part in its DOS form. A name part finds the host
// entry spelled as in the name (as the host matches names: on Windows also by case folding
// and short names), else the entry whose DOS form it is: see the walk, host_walk.h.
#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "runtime/files/dos_name.h"

namespace orbendale {

// The host's working directory as the current drive and directory, and the host's drives.
// A folder whose name has no DOS form takes the short name the host keeps for it (Windows'
// 8.3 names). The directory is not known when the host cannot tell it, or it lies on no
// drive, or a folder has neither a DOS form nor a short name, or its DOS form is too long.
DosDirectory ReadCurrentDosDirectory(FileSystem& fileSystem);

// The DOS form of a host directory entry ("Calls.bbs" is "CALLS.BBS", "Newsletters" is
// "NEWSLETT.ERS"); empty when the entry has none.
std::string DosFormOf(std::string_view hostName);

// Where a name was found, for the check's report.
struct HostFile {
  std::string fullName;  // the normalised DOS name, "C:\BBS\CALLS.BBS"
  std::string hostPath;  // where the walk found it, links taken: "/bbs/Calls.bbs"
  bool exists = false;   // an entry of that name is there; else hostPath is where to create it
  // The host refused to tell whether the last part is there (see WalkedEntry::statusError).
  int statusError = 0;
};

// The walk of the name (WalkDosPath, runtime/files/host_walk.h), told as a host path; the
// walk's refusals are raised as an input open's.
HostFile ResolveHostPath(FileSystem& fileSystem, const DosPath& path);

}  // namespace orbendale
