#include "runtime/files/host_errors.h"

#include <cerrno>

#include "host/host_errno.h"

namespace orbendale {
namespace {

constexpr std::uint16_t Bits(HostStep step) { return static_cast<std::uint16_t>(step); }

constexpr std::uint16_t kOpens =
    Bits(HostStep::OpenInput) | Bits(HostStep::OpenRecords) | Bits(HostStep::OpenOutput);
constexpr std::uint16_t kCreates = Bits(HostStep::CreateRecords) | Bits(HostStep::CreateOutput);
constexpr std::uint16_t kTransfers = Bits(HostStep::Read) | Bits(HostStep::Write);
constexpr std::uint16_t kWriteOuts =
    Bits(HostStep::Write) | Bits(HostStep::Sync) | Bits(HostStep::Close);
constexpr std::uint16_t kAll = 0xFFFF;

using enum DeviceKind;

// Tried from the top; the first row that fits decides. The hardware failures come first, as
// DOS's own order has them, so that a failing device is never taken for a refused access.
constexpr HostErrorRow kRows[] = {
    // Write-protected medium.
    {kAll, EROFS, Any, PermissionDenied, true},
    // Sharing and lock violations.
    {kAll, EAGAIN, Any, PermissionDenied},
#if EWOULDBLOCK != EAGAIN
    {kAll, EWOULDBLOCK, Any, PermissionDenied},
#endif
    {kAll, ETXTBSY, Any, PermissionDenied},
    {kAll, EBUSY, Any, PermissionDenied},
    {Bits(HostStep::Lock), EACCES, Any, PermissionDenied},
    // Invalid unit.
    {kAll, ENXIO, Any, DeviceUnavailable},
    {kAll, ENODEV, Any, DeviceUnavailable},
    // Not ready; medium not recognised.
    {kAll, kNoMediumErrno, Any, DiskNotReady},
    {kAll, kMediumTypeErrno, Any, DiskMediaError},
    {kAll, ETIMEDOUT, Character, DeviceTimeout},
    {kAll, ETIMEDOUT, Disk, DiskNotReady},
    {kAll, EIO, Any, DeviceIoError},
    // A directory in the path does not exist. (A missing file is no refusal for the opens
    // that create it; for an input open it is the default, FileNotFound.)
    {(kOpens | kCreates) & ~Bits(HostStep::OpenInput), ENOENT, Any, PathNotFound},
    {kOpens | kCreates, ENOTDIR, Any, PathNotFound},
    // No handle free; the directory cannot take another entry. (An input open that fails
    // for a reason other than access is FileNotFound, the default.)
    {(kOpens | kCreates) & ~Bits(HostStep::OpenInput), EMFILE, Any, TooManyFiles},
    {(kOpens | kCreates) & ~Bits(HostStep::OpenInput), ENFILE, Any, TooManyFiles},
    {kCreates, ENOSPC, Any, TooManyFiles},
    {kCreates, kQuotaErrno, Any, TooManyFiles},
    {kCreates, EMLINK, Any, TooManyFiles},
    // Access denied: a read-only file, a directory, a directory that refuses a new entry.
    {kOpens | kCreates, EACCES, Any, PathFileAccessError, true},
    {kOpens | kCreates, EPERM, Any, PathFileAccessError, true},
    {kOpens | kCreates, EISDIR, Any, PathFileAccessError},
    // A replacement the old file refuses: where the host keeps a read-only file from being
    // replaced, as Windows does, the DOS read-only attribute.
    {Bits(HostStep::Sync), EACCES, Any, PathFileAccessError},
    // The disk is full.
    {kWriteOuts, ENOSPC, Any, DiskFull},
    {kWriteOuts, kQuotaErrno, Any, DiskFull},
    {kWriteOuts, EFBIG, Any, DiskFull},
    // A read or write the file refuses.
    {kTransfers, EACCES, Any, PathFileAccessError},
    {kTransfers, EPERM, Any, PathFileAccessError},
    {kTransfers, EBADF, Any, PathFileAccessError},
    {kTransfers, EISDIR, Any, PathFileAccessError},
    {kTransfers, EINVAL, Any, PathFileAccessError},
    {kTransfers, EPIPE, Any, PathFileAccessError},
};

ErrorCode DefaultFor(HostStep step) {
  switch (step) {
    case HostStep::OpenInput:
      return FileNotFound;
    case HostStep::OpenRecords:
    case HostStep::CreateRecords:
      return PathFileAccessError;
    case HostStep::OpenOutput:
    case HostStep::CreateOutput:
      return TooManyFiles;
    case HostStep::Lock:
    case HostStep::Read:
    case HostStep::Write:
    case HostStep::Sync:
    case HostStep::Close:
      break;
  }
  return DeviceIoError;
}

const HostErrorRow* RowFor(HostStep step, int error, DeviceKind device) {
  for (const HostErrorRow& row : kRows) {
    if ((row.steps & Bits(step)) == 0 || row.error != error) continue;
    if (row.device != Any && row.device != device) continue;
    return &row;
  }
  return nullptr;
}

}  // namespace

ErrorCode ErrorForHostRefusal(HostStep step, int error, DeviceKind device) {
  const HostErrorRow* row = RowFor(step, error, device);
  return row != nullptr ? row->code : DefaultFor(step);
}

bool RefusesAccess(HostStep step, int error, DeviceKind device) {
  const HostErrorRow* row = RowFor(step, error, device);
  return row != nullptr && row->refusesAccess;
}

void RaiseHostRefusal(HostStep step, int error, DeviceKind device) {
  RaiseRunError(ErrorForHostRefusal(step, error, device));
}

std::span<const HostErrorRow> HostErrorTable() { return kRows; }

}  // namespace orbendale
