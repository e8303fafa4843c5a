// What the Win32 host tells of an open file from its handle alone: its status as FileStatus
// carries it, and the name its folder lists it by. Each is asked in the calls that answer it
// from the handle itself: under Wine a call that goes to the server, or on to the mount
// manager (the volume's serial number), costs more than the rest of a run's step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/file_system.h"
#include "host/win32/windows_api.h"

namespace orbendale {

// The DOS attributes a replaced file keeps, carried in the mode above its twelve POSIX bits
// (FileStatus::mode), so that they reach SetModeAndOwner with the rest of the old mode.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr int kAttributeShift = 16;

// The FILE_ATTRIBUTE_ bits of the open file or directory; -errno.
int AttributesOf(HANDLE handle, DWORD* attributes);

// The serial number of the volume the open file is on: the first half of its identity, its
// file index the other; -errno.
int VolumeOf(HANDLE handle, std::uint64_t* serial);

// The status of the open file. volume is the serial number of the volume it is on where that
// is known already (a file opened in a held directory is on that directory's volume, a link
// or mount point opened itself too); where it is not, and the file is on a disk, it is asked
// of the handle and kept there.
int FillStatus(HANDLE handle, std::optional<std::uint64_t>& volume, FileStatus* status);

// The name the folder lists the open entry by, the last part of the handle's path; empty
// when the host does not tell, or the name is beyond code page 437.
std::string ListedNameOf(HANDLE handle);

}  // namespace orbendale
