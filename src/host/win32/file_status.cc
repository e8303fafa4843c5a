#include "host/win32/file_status.h"

#include <winternl.h>

#include <cstring>
#include <string_view>

#include "host/win32/errors.h"
#include "host/win32/links.h"
#include "host/win32/names.h"

namespace orbendale {
namespace {

// The kernel's own classes of a file's information, none of which needs more than the handle.
constexpr auto kBasicInformation = static_cast<FILE_INFORMATION_CLASS>(4);
constexpr auto kStandardInformation = static_cast<FILE_INFORMATION_CLASS>(5);
constexpr auto kInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
constexpr auto kNameInformation = static_cast<FILE_INFORMATION_CLASS>(9);
constexpr auto kNormalizedNameInformation = static_cast<FILE_INFORMATION_CLASS>(48);

constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);

int ErrnoOf(NTSTATUS status) { return -ErrnoOfWindowsError(::RtlNtStatusToDosError(status)); }

// One record of the file's information, its size fixed; -errno.
template <typename Record>
int Query(HANDLE handle, FILE_INFORMATION_CLASS type, Record* record) {
  IO_STATUS_BLOCK io{};
  NTSTATUS status = ::NtQueryInformationFile(handle, &io, record, sizeof *record, type);
  return status < 0 ? ErrnoOf(status) : 0;
}

// The permission bits a DOS attribute stands for: the read-only attribute takes the write
// bits away.
std::uint32_t ModeOf(DWORD attributes) {
  std::uint32_t mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0777 : 0666;
  if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~std::uint32_t{0222};
  return mode | (attributes & kKeptAttributes) << kAttributeShift;
}

// A device (NUL, CON, a serial port) or a pipe: one name, no attributes, no length; not a
// plain file, so it is written in place, never replaced. 1 for a file on a disk.
int FillDeviceStatus(HANDLE handle, FileStatus* status) {
  DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_DISK) return 1;
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    return -ErrnoOfWindowsError(::GetLastError());
  }
  status->mode = 0666;
  status->linkCount = 1;
  return 0;
}

// The classes that tell the handle's path: as Windows normalises it (long names, case as
// stored), else as it was opened, which Wine gives as stored too. A host that knows no
// normalised names is asked for them once.
bool normalizedNamesKnown = true;

}  // namespace

int AttributesOf(HANDLE handle, DWORD* attributes) {
  FILE_BASIC_INFORMATION basic{};
  if (int rc = Query(handle, kBasicInformation, &basic); rc < 0) return rc;
  *attributes = basic.FileAttributes;
  return 0;
}

int VolumeOf(HANDLE handle, std::uint64_t* serial) {
  // The record and room for a label, which the serial number does not need.
  alignas(FILE_FS_VOLUME_INFORMATION) unsigned char
      buffer[sizeof(FILE_FS_VOLUME_INFORMATION) + MAX_PATH * sizeof(wchar_t)];
  IO_STATUS_BLOCK io{};
  NTSTATUS status =
      ::NtQueryVolumeInformationFile(handle, &io, buffer, sizeof buffer, FileFsVolumeInformation);
  // A label too long for the room still leaves the serial number.
  if (status < 0 && status != static_cast<NTSTATUS>(0x80000005)) return ErrnoOf(status);
  *serial = reinterpret_cast<const FILE_FS_VOLUME_INFORMATION*>(buffer)->VolumeSerialNumber;
  return 0;
}

int FillStatus(HANDLE handle, std::optional<std::uint64_t>& volume, FileStatus* status) {
  *status = FileStatus{};
  if (int rc = FillDeviceStatus(handle, status); rc <= 0) return rc;
  FILE_BASIC_INFORMATION basic{};
  FILE_STANDARD_INFORMATION standard{};
  FILE_INTERNAL_INFORMATION internal{};
  int rc = Query(handle, kBasicInformation, &basic);
  if (rc == 0) rc = Query(handle, kStandardInformation, &standard);
  if (rc == 0) rc = Query(handle, kInternalInformation, &internal);
  if (rc == 0 && !volume) {
    std::uint64_t serial = 0;
    rc = VolumeOf(handle, &serial);
    if (rc == 0) volume = serial;
  }
  if (rc < 0) return rc;
  const DWORD attributes = basic.FileAttributes;
  status->isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status->isRegular = !status->isDirectory;
  status->mode = ModeOf(attributes);
  status->device = *volume;
  status->inode = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  status->size = standard.EndOfFile.QuadPart;
  status->linkCount = standard.NumberOfLinks;
  status->owner = OwnerOfHandle(handle);
  // A symbolic link, junction or mount point opened itself (FILE_OPEN_REPARSE_POINT): a link,
  // not what it leads to. Other reparse points are the files they hold.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
      IsLinkTag(tag.ReparseTag)) {
    status->isSymlink = true;
    status->isRegular = status->isDirectory = false;
  }
  return 0;
}

std::string ListedNameOf(HANDLE handle) {
  alignas(ULONG) unsigned char buffer[sizeof(ULONG) + 2 * 32768];
  for (FILE_INFORMATION_CLASS type : {kNormalizedNameInformation, kNameInformation}) {
    if (type == kNormalizedNameInformation && !normalizedNamesKnown) continue;
    IO_STATUS_BLOCK io{};
    NTSTATUS status = ::NtQueryInformationFile(handle, &io, buffer, sizeof buffer, type);
    if (status == kNotImplemented || status == kInvalidInfoClass) {
      if (type == kNormalizedNameInformation) normalizedNamesKnown = false;
    }
    if (status < 0) continue;
    ULONG length = 0;
    std::memcpy(&length, buffer, sizeof length);
    std::wstring_view path(reinterpret_cast<const wchar_t*>(buffer + sizeof length),
                           length / sizeof(wchar_t));
    std::size_t slash = path.find_last_of(L'\\');
    std::string listed =
        HostPathOf(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    return listed.find('?') != std::string::npos ? std::string() : listed;
  }
  return {};
}

}  // namespace orbendale
