// The process's rights and a file's access list on Windows: what decides whether an elevated
// run may act in a board (runtime/files/board_rights.h). Windows cannot take another
// account's rights without its password, so an elevated run in a board of another account
// is refused rather than run as that account.
#pragma once

#include <cstdint>
#include <vector>

#include "host/file_system.h"
#include "host/win32/windows_api.h"

namespace orbendale {

// LocalSystem, or a token whose Administrators membership is in force (elevated).
bool WindowsOverridesPermissions();

// Every account and group that an allowing entry of the handle's access list (DACL) lets
// write the file or folder, rename or remove it or what it holds, or change its rights or
// owner; the system's owners (links.h: owner number 0) left out. A user account is a user,
// everything else (well-known groups, aliases, unknown SIDs) a group.
int WindowsAclWriters(HANDLE handle, std::vector<AclWriter>* writers);

}  // namespace orbendale
