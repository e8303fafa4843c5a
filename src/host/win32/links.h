// Windows' links as the walk sees them: the reparse points that stand for another name
// (symbolic links, junctions, volume mount points) and the owners that decide whether the
// walk may follow one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/win32/windows_api.h"

namespace orbendale {

// Whether a reparse tag stands for another name (a link the walk reads and decides on);
// other reparse points (deduplicated, cloud or compressed files) are the files themselves.
bool IsLinkTag(DWORD tag);

// Sets target to the host name a reparse point's data leads to: "C:/BBS/DATA" for an
// absolute link or junction, "../DATA" for a relative symbolic link, a volume mount point's
// drive root ("E:/"); returns 0. -EINVAL when the data is no link's or leads to no name the
// walk can take (a volume without a drive letter, a network path), -EIO when it is cut short.
int LinkTargetOf(const void* data, std::size_t size, std::string* target);

// The owner number of a security identifier, as FileStatus::owner carries it: 0 for the
// accounts that own the system (LocalSystem, the Administrators group, TrustedInstaller),
// else one number per identifier for the whole run, from 1000 on.
std::uint32_t OwnerOfSid(PSID sid);

// The account of an owner number (BOARD\BBS), as the host names it in code page 437;
// empty for one the host cannot name.
std::string AccountOfOwner(std::uint32_t owner);

// An owner that could not be read: a number of its own each time, equal to no other owner.
std::uint32_t UnknownOwner();

// The owner of the handle's file or directory from its security descriptor (READ_CONTROL);
// UnknownOwner() when it cannot be read.
std::uint32_t OwnerOfHandle(HANDLE handle);

// The owner number of the process's own user, which its token keeps for the whole run.
std::uint32_t OwnerOfProcess();

}  // namespace orbendale
