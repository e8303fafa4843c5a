// The one table that turns a refusal of the host's file system (an errno) into the run-time
// error the run raises for it. Opens, reads, writes and closes of every file go through it,
// and so do the hardware failures (write-protected or missing medium, a device not ready, an
// I/O error), which get the numbers DOS gives its hardware errors.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/errors/run_error.h"
#include "runtime/files/device_kind.h"

namespace orbendale {

// What the run was doing when the host refused.
enum class HostStep : std::uint16_t {
  OpenInput = 1 << 0,      // opening an existing file for sequential input
  OpenRecords = 1 << 1,    // opening an existing file for record access
  CreateRecords = 1 << 2,  // creating a missing file for record access
  OpenOutput = 1 << 3,     // opening an existing file for output
  CreateOutput = 1 << 4,   // creating a missing output file
  Lock = 1 << 5,           // taking or testing a lock
  Read = 1 << 6,
  Write = 1 << 7,  // a write of buffered bytes
  Sync = 1 << 8,   // forcing written bytes to the disk
  Close = 1 << 9,
};

struct HostErrorRow {
  std::uint16_t steps;  // HostStep bits
  int error;            // errno
  DeviceKind device;    // Any, or the only kind the row applies to
  ErrorCode code;
  // The host refuses the access as such (rights, a read-only medium) rather than failing:
  // an open may then be tried with less access, or a file written in place.
  bool refusesAccess = false;
};

// The system took fewer bytes than a write offered.
constexpr ErrorCode kShortWriteError = DiskFull;
// Another program holds a lock or a share that conflicts with the access.
constexpr ErrorCode kLockConflictError = PermissionDenied;

// The error for a refusal: the first table row that fits the step, errno and device kind,
// else the step's own default (FileNotFound for an input open, TooManyFiles for an output
// open or create, PathFileAccessError for a record open or create, DeviceIoError for reads,
// writes, syncs, locks and closes). error is a positive errno.
ErrorCode ErrorForHostRefusal(HostStep step, int error, DeviceKind device = DeviceKind::Disk);

// Whether the first row that fits the step and errno is an access refusal (refusesAccess).
bool RefusesAccess(HostStep step, int error, DeviceKind device = DeviceKind::Disk);

// The same, raised. Never returns.
[[noreturn]] void RaiseHostRefusal(HostStep step, int error, DeviceKind device = DeviceKind::Disk);

// The rows, in the order they are tried.
std::span<const HostErrorRow> HostErrorTable();

}  // namespace orbendale
