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

}  // namespace orbendale
