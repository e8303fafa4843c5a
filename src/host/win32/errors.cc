/*
 * Translates Windows error codes into errno values by a linear search of one constant table. The
 * file-system calls pass it what GetLastError gave, or an NTSTATUS first turned into a Windows
 * code, and negate the result to report a refusal. It keeps no state, so calls may come in any
 * order.
 */
#include "host/win32/errors.h"

#include "host/host_errno.h"
#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// The search takes the first match, so a code listed twice would use only its upper row; otherwise
// the order and grouping do not affect the result. Errors are stored positive, since callers put
// the minus sign on.
constexpr WindowsErrorRow kRows[] = {
    // Missing files and directories.
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    // Refused access: a read-only file, a directory, a right the user lacks.
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_INVALID_ACCESS, EACCES},
    {ERROR_CANNOT_MAKE, ENOSPC},  // the directory cannot take another entry
    // Another program's share or lock.
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EAGAIN},
    {ERROR_SHARING_BUFFER_EXCEEDED, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_DRIVE_LOCKED, EBUSY},
    // The medium.
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_READY, kNoMediumErrno},
    {ERROR_NO_MEDIA_IN_DRIVE, kNoMediumErrno},
    {ERROR_UNRECOGNIZED_MEDIA, kMediumTypeErrno},
    {ERROR_NOT_DOS_DISK, kMediumTypeErrno},
    {ERROR_WRONG_DISK, kMediumTypeErrno},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {kDiskQuotaExceeded, kQuotaErrno},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    // Devices.
    {ERROR_BAD_UNIT, ENODEV},
    {ERROR_INVALID_DRIVE, ENODEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_BAD_DEVICE, ENODEV},
    {ERROR_DEVICE_NOT_CONNECTED, ENXIO},
    {ERROR_SEM_TIMEOUT, ETIMEDOUT},
    {WAIT_TIMEOUT, ETIMEDOUT},
    // Failing hardware.
    {ERROR_CRC, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_SEEK, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_IO_DEVICE, EIO},
    // Handles.
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_INVALID_FUNCTION, EINVAL},
    {ERROR_NOT_SUPPORTED, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

}  // namespace

// Call it only after a failure: NO_ERROR has no row and would come back as EIO. For example,
// ERROR_DISK_FULL gives ENOSPC, which Fail() in file_system.cc returns as -ENOSPC.
int ErrnoOfWindowsError(std::uint32_t windowsError) {
  for (const WindowsErrorRow& row : kRows) {
    if (row.windowsError == windowsError) return row.error;
  }
  // The fallback must not be zero, because a negated 0 would read as success to the caller.
  return EIO;
}

// The span views the static array without copying it, so it stays valid for the whole run.
std::span<const WindowsErrorRow> WindowsErrorTable() { return kRows; }

}  // namespace orbendale
