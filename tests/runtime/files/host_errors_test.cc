/*
 * Checks how a refused host call becomes a runtime error, which depends on the step, the errno
 * value and the kind of device together. One shared list of cases serves two tests in opposite
 * directions: the first runs each case through the mapping function, the second goes through the
 * mapping table and looks for a case that fits each row. A last test checks that the raising
 * function throws the mapped number as a RunError.
 */
#include "runtime/files/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "host/host_errno.h"

namespace orbendale {
namespace {

struct RefusalCase {
  HostStep step;
  int error;
  // Decides between errors when step and errno are equal: Write with ETIMEDOUT is DeviceTimeout on
  // Character but DiskNotReady on Disk.
  DeviceKind device;
  ErrorCode expected;
};

using enum HostStep;
using enum DeviceKind;

// One case for every row of the table, then the defaults of each step.
const RefusalCase kCases[] = {
    {Write, EROFS, Disk, PermissionDenied},
    {Read, EAGAIN, Disk, PermissionDenied},
#if EWOULDBLOCK != EAGAIN
    {Write, EWOULDBLOCK, Disk, PermissionDenied},
#endif
    {OpenOutput, ETXTBSY, Disk, PermissionDenied},
    {OpenInput, EBUSY, Disk, PermissionDenied},
    {Lock, EACCES, Disk, PermissionDenied},
    {Write, ENXIO, Character, DeviceUnavailable},
    {OpenOutput, ENODEV, Disk, DeviceUnavailable},
    {Read, kNoMediumErrno, Disk, DiskNotReady},
    {Write, kMediumTypeErrno, Disk, DiskMediaError},
    {Write, ETIMEDOUT, Character, DeviceTimeout},
    {Write, ETIMEDOUT, Disk, DiskNotReady},
    {Close, EIO, Disk, DeviceIoError},
    {CreateOutput, ENOENT, Disk, PathNotFound},
    {OpenRecords, ENOTDIR, Disk, PathNotFound},
    {OpenOutput, EMFILE, Disk, TooManyFiles},
    {CreateRecords, ENFILE, Disk, TooManyFiles},
    {CreateOutput, ENOSPC, Disk, TooManyFiles},
    {CreateRecords, kQuotaErrno, Disk, TooManyFiles},
    {CreateOutput, EMLINK, Disk, TooManyFiles},
    {OpenOutput, EACCES, Disk, PathFileAccessError},
    {CreateOutput, EPERM, Disk, PathFileAccessError},
    {OpenInput, EISDIR, Disk, PathFileAccessError},
    {Sync, EACCES, Disk, PathFileAccessError},
    {Write, ENOSPC, Disk, DiskFull},
    {Close, kQuotaErrno, Disk, DiskFull},
    {Write, EFBIG, Disk, DiskFull},
    {Read, EACCES, Disk, PathFileAccessError},
    {Write, EPERM, Disk, PathFileAccessError},
    {Write, EBADF, Disk, PathFileAccessError},
    {Read, EISDIR, Disk, PathFileAccessError},
    {Read, EINVAL, Disk, PathFileAccessError},
    {Write, EPIPE, Character, PathFileAccessError},
    // Defaults, and rows that do not apply to a step.
    {OpenInput, ENOENT, Disk, FileNotFound},
    {OpenInput, ENAMETOOLONG, Disk, FileNotFound},
    {OpenInput, EMFILE, Disk, FileNotFound},
    {OpenRecords, ENAMETOOLONG, Disk, PathFileAccessError},
    {CreateRecords, ELOOP, Disk, PathFileAccessError},
    {OpenOutput, ENOSPC, Disk, TooManyFiles},
    {CreateOutput, ELOOP, Disk, TooManyFiles},
    {Read, EINTR, Disk, DeviceIoError},
    {Write, EOVERFLOW, Disk, DeviceIoError},
    {Sync, ENOSPC, Disk, DiskFull},
    {Sync, EINVAL, Disk, DeviceIoError},
    {Lock, ENOLCK, Disk, DeviceIoError},
    {Close, EINTR, Disk, DeviceIoError},
};

TEST(HostErrorsTest, MapsEachRefusal) {
  for (const RefusalCase& c : kCases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong case; the
    // streamed step and errno text tell which case it was.
    EXPECT_EQ(ErrorForHostRefusal(c.step, c.error, c.device), c.expected)
        << "step " << static_cast<int>(c.step) << ", " << std::strerror(c.error);
  }
}

// A row added to the table needs its case above.
TEST(HostErrorsTest, EveryRowHasItsCase) {
  for (const HostErrorRow& row : HostErrorTable()) {
    bool covered = false;
    for (const RefusalCase& c : kCases) {
      // The steps of a row are a bit mask, so one shared bit is enough: a row for several steps is
      // covered by a case for any one of them. The code must agree too, so a case that expects a
      // step's default does not cover a row with another result.
      covered = covered ||
                ((row.steps & static_cast<std::uint16_t>(c.step)) != 0 && row.error == c.error &&
                 row.code == c.expected && (row.device == Any || row.device == c.device));
    }
    EXPECT_TRUE(covered) << std::strerror(row.error) << " -> " << row.code;
  }
}

TEST(HostErrorsTest, RaisesTheMappedError) {
  try {
    RaiseHostRefusal(Write, ENOSPC);
    // Without this a plain return would pass, since the only check sits in the handler.
    FAIL() << "RaiseHostRefusal returned";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), DiskFull);
  }
}

}  // namespace
}  // namespace orbendale
