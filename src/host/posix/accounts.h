// The process's rights and the user database on POSIX: what decides whose run a board's run
// is (runtime/files/board_rights.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace orbendale {

// Effective user 0, or a capability that passes over file permissions.
bool PosixOverridesPermissions();

// The named users and groups of the file's access ACL that may write it through its mask.
int PosixAclWriters(int handle, std::vector<AclWriter>* writers);

// The group's listed members and the users whose primary group it is.
int PosixGroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users);

// The user's or group's name; empty when the database has no entry.
std::string PosixAccountName(bool group, std::uint32_t id);

// setgroups, setresgid, setresuid to the user for good, then confirms that neither user 0
// nor any capability can come back.
int PosixBecomeUser(std::uint32_t user, std::uint32_t group);

}  // namespace orbendale
