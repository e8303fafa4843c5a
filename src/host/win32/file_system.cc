// The host's file system through Win32 calls: UTF-16 names, binary handles (Windows never
// translates CR LF or Ctrl-Z at this level), the file's identity from its volume serial
// number and file index. Every call reports a refusal as -errno through one table
// (errors.cc).
#include "host/file_system.h"

#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/errors.h"
#include "host/win32/file_status.h"
#include "host/win32/links.h"
#include "host/win32/names.h"
#include "host/win32/open_modes.h"
#include "host/win32/rights.h"
#include "host/win32/windows_api.h"

// After <windows.h>, whose types it uses.
#include <winioctl.h>

// The kernel's listing of a directory by a pattern, which ntdll exports and the headers lack.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID context, PIO_STATUS_BLOCK io, PVOID buffer,
                                               ULONG length, FILE_INFORMATION_CLASS type,
                                               BOOLEAN single, PUNICODE_STRING pattern,
                                               BOOLEAN restart);

namespace orbendale {
namespace {

// A replacement refused because a reader holds the old file open is tried this often, this
// many milliseconds apart, before the refusal stands.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

int Fail() { return -ErrnoOfWindowsError(::GetLastError()); }

// Opens the entry of a directory held open, by its name there: never through a path, and a
// link or junction there is opened itself, never followed. INVALID_HANDLE_VALUE with the
// last error set on failure.
HANDLE OpenEntry(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share,
                 ULONG disposition, ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL,
                 bool reparsePointItself = true) {
  UNICODE_STRING entry;
  entry.Buffer = const_cast<PWSTR>(name.data());
  entry.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  entry.MaximumLength = entry.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &entry, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS status = ::NtCreateFile(
      &handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &object, &io, nullptr, attributes,
      share, disposition,
      options | FILE_SYNCHRONOUS_IO_NONALERT | (reparsePointItself ? FILE_OPEN_REPARSE_POINT : 0),
      nullptr, 0);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sets information of the open file through the kernel's own call, which takes a rename
// relative to a directory handle everywhere (the documented wrapper refuses that on some
// hosts); false with the last error set on failure.
bool SetFileInformation(HANDLE handle, void* record, ULONG size, int informationClass) {
  IO_STATUS_BLOCK io{};
  NTSTATUS status = ::NtSetInformationFile(handle, &io, record, size,
                                           static_cast<FILE_INFORMATION_CLASS>(informationClass));
  if (status < 0) ::SetLastError(::RtlNtStatusToDosError(status));
  return status >= 0;
}

// FILE_INFORMATION_CLASS values: the rename and disposition records (FILE_RENAME_INFO and
// FILE_DISPOSITION_INFO have their layout).
constexpr int kFileRenameInformation = 10;
constexpr FILE_INFORMATION_CLASS kFileNamesInformation = static_cast<FILE_INFORMATION_CLASS>(12);

// FILE_NAMES_INFORMATION, the listing record of a name alone.
struct FileNamesRecord {
  ULONG nextEntryOffset;
  ULONG fileIndex;
  ULONG fileNameLength;
  WCHAR fileName[1];
};
constexpr int kFileDispositionInformation = 13;

// Marks the open entry for removal: it goes when its last handle is closed.
bool MarkForRemoval(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformation(handle, &disposition, sizeof disposition, kFileDispositionInformation);
}

// The temporary file a console interrupt removes (an entry of a directory held open), and
// the handler that does so.
HANDLE temporaryDirectory = INVALID_HANDLE_VALUE;
wchar_t temporaryName[MAX_PATH + 1];
bool handlerInstalled = false;

BOOL WINAPI RemoveTemporaryAndEnd(DWORD) {
  if (temporaryDirectory != INVALID_HANDLE_VALUE && temporaryName[0] != L'\0') {
    HANDLE entry = OpenEntry(temporaryDirectory, temporaryName, DELETE, kShareAll, FILE_OPEN,
                             FILE_NON_DIRECTORY_FILE);
    if (entry != INVALID_HANDLE_VALUE) {
      MarkForRemoval(entry);
      ::CloseHandle(entry);
    }
  }
  ::ExitProcess(0);
}

DWORD Disposition(const OpenRequest& request) {
  if (!request.create) return OPEN_EXISTING;
  return request.exclusive ? CREATE_NEW : OPEN_ALWAYS;
}

class Win32FileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, const OpenRequest& request) override {
    DWORD attributes = (request.mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle =
        ::CreateFileW(WidePath(path).c_str(), DesiredAccess(request.access), ShareMode(request),
                      nullptr, Disposition(request), attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail();
    return Adopt(handle);
  }

  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    // A read at an offset moves a synchronous handle's position: it is put back, so that the
    // handle's writes stay where they were.
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &position, FILE_CURRENT)) return Fail();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    DWORD ask = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    BOOL ok = ::ReadFile(h, buffer, ask, &got, &at);
    DWORD error = ::GetLastError();
    ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    if (!ok) return error == ERROR_HANDLE_EOF ? 0 : -ErrnoOfWindowsError(error);
    return got;
  }

  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    DWORD put = 0;
    DWORD offer = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    if (!::WriteFile(h, data, offer, &put, nullptr)) return Fail();
    return put;
  }

  int Truncate(int handle, std::int64_t length) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : Fail();
  }

  int Status(int handle, FileStatus* status) override {
    Held* held = Find(handle);
    return held == nullptr ? -EBADF : FillStatus(held->handle, held->volume, status);
  }

  int Sync(int handle) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    // A device or pipe has nothing to flush.
    if (::GetFileType(h) != FILE_TYPE_DISK) return 0;
    return ::FlushFileBuffers(h) ? 0 : Fail();
  }

  int Close(int handle) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    handles_[static_cast<std::size_t>(handle)] = Held{};
    if (handle == lastEntry_.directory) lastEntry_ = {};
    return ::CloseHandle(h) ? 0 : Fail();
  }

  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (::GetFileType(h) != FILE_TYPE_DISK) return 0;
    // A shared lock on the range, taken and given back at once, fails only where another
    // holds an exclusive one. A zero length means the whole file from the start on.
    auto span = static_cast<std::uint64_t>(length);
    if (length <= 0) span = ~std::uint64_t{0} - static_cast<std::uint64_t>(start);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(start));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(start) >> 32);
    DWORD low = static_cast<DWORD>(span);
    DWORD high = static_cast<DWORD>(span >> 32);
    if (::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &at)) {
      ::UnlockFileEx(h, 0, low, high, &at);
      return 0;
    }
    DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? 1
                                                                      : -ErrnoOfWindowsError(error);
  }

  int WorkingDirectory(std::string* path) override {
    std::wstring current;
    if (int rc = CurrentDirectory(&current); rc < 0) return rc;
    *path = HostPathOf(current);
    return 0;
  }

  // Every folder that has a short name in it: what DOS would call the directory.
  int ShortWorkingDirectory(std::string* path) override {
    std::wstring current;
    if (int rc = CurrentDirectory(&current); rc < 0) return rc;
    DWORD size = ::GetShortPathNameW(current.c_str(), nullptr, 0);
    if (size == 0) return Fail();
    std::wstring buffer(size, L'\0');
    DWORD length = ::GetShortPathNameW(current.c_str(), buffer.data(), size);
    if (length == 0 || length >= size) return Fail();
    buffer.resize(length);
    *path = HostPathOf(buffer);
    return 0;
  }

  // Windows files have no owner bits to carry over (the new file takes the directory's
  // rights), and a read-only old file is never replaced (see Rename): only the hidden, system
  // and archive attributes carried in the mode are set, through the handle.
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t, std::uint32_t) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    if (::GetFileType(h) != FILE_TYPE_DISK) return 0;
    FILE_BASIC_INFO basic{};
    DWORD attributes = (mode >> kAttributeShift) & kKeptAttributes;
    // Zero would leave the attributes as they are; "normal" clears them.
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : Fail();
  }

  int Duplicate(int handle) override {
    Held* held = Find(handle);
    if (held == nullptr) return -EBADF;
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), held->handle, ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
      return Fail();
    }
    return Adopt(copy, held->volume);
  }

  int HoldWriteLock(int handle) override {
    HANDLE h = Lookup(handle);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &at)) {
      return 0;
    }
    DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? -EAGAIN
                                                                      : -ErrnoOfWindowsError(error);
  }

  // The directory is shared for reading and writing but not for removal: while the run
  // holds it, no other program can rename or remove it, so its entries stay where the
  // handle's operations reach them; those open each entry relative to the handle.
  static int OpenFolder(const std::string& path, HANDLE* folder) {
    // Its owner is read where this user may (READ_CONTROL).
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (ACCESS_MASK owner : {ACCESS_MASK{READ_CONTROL}, ACCESS_MASK{0}}) {
      handle = ::CreateFileW(WidePath(path).c_str(),
                             FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | owner,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (handle == INVALID_HANDLE_VALUE) return Fail();
    DWORD attributes = 0;
    if (AttributesOf(handle, &attributes) < 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::CloseHandle(handle);
      return -ENOTDIR;
    }
    *folder = handle;
    return 0;
  }

  // A handle of its own of the drive's root, which is opened at the first walk from that
  // drive and held for the rest of the run, its volume asked then.
  int OpenDriveRoot(char drive) override {
    std::string path = DriveRoot(drive);
    if (path.empty()) return -ENODEV;
    Root& root = roots_[drive - 'A'];
    if (root.handle == INVALID_HANDLE_VALUE) {
      HANDLE folder = INVALID_HANDLE_VALUE;
      if (int rc = OpenFolder(path, &folder); rc < 0) return rc;
      std::uint64_t volume = 0;
      if (int rc = VolumeOf(folder, &volume); rc < 0) {
        ::CloseHandle(folder);
        return rc;
      }
      root = Root{folder, volume};
    }
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), root.handle, ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
      return Fail();
    }
    return Adopt(copy, root.volume);
  }

  // The entry itself, a link or junction opened as such, in one open where it is a
  // directory: held as OpenFolder holds one, for listing where this user may list it, else
  // for searching only. Its owner is read from its security descriptor where the user may.
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    const std::wstring wide = WidePath(name);
    struct Attempt {
      ACCESS_MASK access;
      ULONG share;
      ULONG options;
    };
    constexpr ULONG kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;
    constexpr Attempt kDirectory[] = {
        {FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL, kShareHeld, FILE_DIRECTORY_FILE},
        {FILE_TRAVERSE | READ_CONTROL, kShareHeld, FILE_DIRECTORY_FILE},
        {FILE_TRAVERSE, kShareHeld, FILE_DIRECTORY_FILE},
    };
    constexpr Attempt kOther[] = {{READ_CONTROL, kShareAll, FILE_NON_DIRECTORY_FILE},
                                  {0, kShareAll, FILE_NON_DIRECTORY_FILE}};
    HANDLE h = INVALID_HANDLE_VALUE;
    for (const Attempt& attempt : kDirectory) {
      h = OpenEntry(dir, wide, attempt.access, attempt.share, FILE_OPEN, attempt.options);
      if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_DIRECTORY) {
      for (const Attempt& attempt : kOther) {
        h = OpenEntry(dir, wide, attempt.access, attempt.share, FILE_OPEN, attempt.options);
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
      }
    }
    if (h == INVALID_HANDLE_VALUE) return Fail();
    std::optional<std::uint64_t> volume = VolumeIn(directory);
    if (int rc = FillStatus(h, volume, status); rc < 0) {
      ::CloseHandle(h);
      return rc;
    }
    // The entry's own name as its folder lists it, for EntryNameAt: asked of the handle just
    // opened, so that no folder is opened a second time for it.
    lastEntry_ = {directory, name, ListedNameOf(h)};
    return Adopt(h, volume);
  }

  // The name a symbolic link, junction or mount point leads to, from its own reparse data.
  int ReadLinkAt(int link, std::string* target) override {
    HANDLE h = Lookup(link);
    if (h == INVALID_HANDLE_VALUE) return -EBADF;
    alignas(DWORD) unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD size = 0;
    if (!::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &size,
                           nullptr)) {
      return ::GetLastError() == ERROR_NOT_A_REPARSE_POINT ? -EINVAL : Fail();
    }
    return LinkTargetOf(data, size, target);
  }

  // The entry as the held directory lists it, found by Windows' own matching of the name
  // (case folding, short names) in a listing of that directory alone.
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    if (lastEntry_.directory == directory && lastEntry_.name == name &&
        !lastEntry_.listed.empty()) {
      *entry = lastEntry_.listed;
      return 0;
    }
    // A handle of its own, so that the listing's pattern is this name's.
    HANDLE h = OpenEntry(dir, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    std::wstring wide = WidePath(name);
    UNICODE_STRING pattern;
    pattern.Buffer = wide.data();
    pattern.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    pattern.MaximumLength = pattern.Length;
    alignas(LONGLONG) unsigned char buffer[sizeof(FILE_ID_BOTH_DIR_INFO) + MAX_PATH * 2];
    IO_STATUS_BLOCK io{};
    NTSTATUS status =
        ::NtQueryDirectoryFile(h, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
                               kFileNamesInformation, TRUE, &pattern, TRUE);
    ::CloseHandle(h);
    if (status < 0) return -ErrnoOfWindowsError(::RtlNtStatusToDosError(status));
    const auto* found = reinterpret_cast<const FileNamesRecord*>(buffer);
    // A long name beyond code page 437 stays reached by the name the lookup gave.
    std::string listed =
        HostPathOf(std::wstring_view(found->fileName, found->fileNameLength / sizeof(wchar_t)));
    if (listed.find('?') != std::string::npos) return -ENOENT;
    *entry = std::move(listed);
    return 0;
  }

  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    HANDLE h = OpenEntry(dir, WidePath(name), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                         FILE_OPEN, 0);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      h = OpenEntry(dir, WidePath(name), FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    }
    if (h == INVALID_HANDLE_VALUE) return Fail();
    std::optional<std::uint64_t> volume = VolumeIn(directory);
    int rc = FillStatus(h, volume, status);
    ::CloseHandle(h);
    return rc;
  }

  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    ULONG disposition = !request.create     ? FILE_OPEN
                        : request.exclusive ? FILE_CREATE
                                            : FILE_OPEN_IF;
    ULONG attributes = (request.mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    const std::wstring wide = WidePath(name);
    const ACCESS_MASK access = DesiredAccess(request.access);
    // The owner is read where this user may (READ_CONTROL), for the in-place rule.
    HANDLE h = OpenEntry(dir, wide, access | READ_CONTROL, ShareMode(request), disposition,
                         FILE_NON_DIRECTORY_FILE, attributes);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      h = OpenEntry(dir, wide, access, ShareMode(request), disposition, FILE_NON_DIRECTORY_FILE,
                    attributes);
    }
    if (h == INVALID_HANDLE_VALUE) return Fail();
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(h);
      // Opened itself, a link is no file to read or write: refused as a link at the end of a
      // path is by the POSIX host.
      if (IsLinkTag(tag.ReparseTag)) return -ELOOP;
      // A file a filter serves (deduplicated, in the cloud) is opened through the filter; the
      // caller compares what opens with the entry it found.
      h = OpenEntry(dir, wide, access, ShareMode(request), FILE_OPEN, FILE_NON_DIRECTORY_FILE,
                    attributes, false);
      if (h == INVALID_HANDLE_VALUE) return Fail();
      // What the filter opened is asked where it lies.
      return Adopt(h);
    }
    return Adopt(h, VolumeIn(directory));
  }

  int ReadDirectoryAt(int directory, std::vector<std::string>* names) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    // A handle of its own (the empty name: the directory itself), so the listing starts at
    // the beginning.
    HANDLE h = OpenEntry(dir, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    names->clear();
    alignas(LONGLONG) char buffer[16384];
    DWORD error = NO_ERROR;
    while (::GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer, sizeof buffer)) {
      for (std::size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
        std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") names->push_back(HostPathOf(name));
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
      }
    }
    error = ::GetLastError();
    ::CloseHandle(h);
    return error == ERROR_NO_MORE_FILES ? 0 : -ErrnoOfWindowsError(error);
  }

  // Windows has no unnamed files: the run names its temporary file from the start.
  int OpenUnnamedAt(int, std::uint32_t) override { return -EOPNOTSUPP; }
  int LinkHandleAt(int, int, const std::string&) override { return -EOPNOTSUPP; }

  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    // The read-only attribute keeps the old file from being replaced.
    FileStatus old;
    if (StatusAt(directory, to, &old) == 0 && (old.mode & 0222) == 0) return -EACCES;
    HANDLE source =
        OpenEntry(dir, WidePath(from), DELETE, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (source == INVALID_HANDLE_VALUE) return Fail();
    // The new name, relative to the held directory.
    std::wstring target = WidePath(to);
    std::vector<char> record(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = dir;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    DWORD error = NO_ERROR;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
      if (attempt > 0) ::Sleep(kRenamePauseMs);
      if (SetFileInformation(source, info, static_cast<ULONG>(record.size()),
                             kFileRenameInformation)) {
        error = NO_ERROR;
        break;
      }
      error = ::GetLastError();
      // A reader that holds the old file open without letting it go: wait for it briefly.
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
          error != ERROR_LOCK_VIOLATION) {
        break;
      }
    }
    ::CloseHandle(source);
    if (error == NO_ERROR) return 0;
    // An old file that still cannot be replaced is held by another program.
    return error == ERROR_ACCESS_DENIED ? -EBUSY : -ErrnoOfWindowsError(error);
  }

  int RemoveAt(int directory, const std::string& name) override {
    HANDLE dir = Lookup(directory);
    if (dir == INVALID_HANDLE_VALUE) return -EBADF;
    HANDLE h =
        OpenEntry(dir, WidePath(name), DELETE, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    int rc = MarkForRemoval(h) ? 0 : Fail();
    ::CloseHandle(h);
    return rc;
  }

  // Ctrl-C, Ctrl-Break and closing the console window remove a named temporary file.
  void SetTemporaryName(int directory, const std::string& name) override {
    std::wstring wide = WidePath(name);
    HANDLE dir = Lookup(directory);
    if (wide.size() > MAX_PATH || dir == INVALID_HANDLE_VALUE) wide.clear();
    temporaryName[wide.copy(temporaryName, MAX_PATH)] = L'\0';
    temporaryDirectory = wide.empty() ? INVALID_HANDLE_VALUE : dir;
    if (!wide.empty() && !handlerInstalled) {
      handlerInstalled = ::SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE) != 0;
    }
  }

  // The process's user by the owner numbers of links.h: 0 for LocalSystem.
  std::uint32_t UserId() override { return OwnerOfProcess(); }

  // The drives are asked once a run: a drive that comes or goes while it runs is not seen.
  std::string DriveRoot(char drive) override {
    if (drive < 'A' || drive > 'Z') return {};
    if (!drivesKnown_) {
      drives_ = ::GetLogicalDrives();
      drivesKnown_ = true;
    }
    if ((drives_ & (DWORD{1} << (drive - 'A'))) == 0) return {};
    return std::string{drive, ':', '/'};
  }

  HostTraits Traits() override {
    return HostTraits{.reservedDeviceNames = true, .sharingByOpen = true, .writersInAclOnly = true};
  }

  bool OverridesPermissions() override { return WindowsOverridesPermissions(); }

  // Windows' owner numbers are accounts and groups alike.
  std::string AccountName(bool, std::uint32_t id) override { return AccountOfOwner(id); }

  int AclWriters(int handle, std::vector<AclWriter>* writers) override {
    HANDLE held = Lookup(handle);
    if (held == INVALID_HANDLE_VALUE) return -EBADF;
    return WindowsAclWriters(held, writers);
  }

  // Windows keeps the working directory as a path: the held folder's own final path.
  int ChangeDirectory(int directory) override {
    HANDLE held = Lookup(directory);
    if (held == INVALID_HANDLE_VALUE) return -EBADF;
    wchar_t path[32768];
    DWORD length = ::GetFinalPathNameByHandleW(held, path, 32768, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= 32768) return Fail();
    return ::SetCurrentDirectoryW(path) ? 0 : Fail();
  }

 private:
  static int CurrentDirectory(std::wstring* path) {
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return Fail();
    path->assign(size, L'\0');
    DWORD length = ::GetCurrentDirectoryW(size, path->data());
    if (length == 0 || length >= size) return Fail();
    path->resize(length);
    return 0;
  }

  // A handle of the table, with the serial number of its file's volume once known.
  struct Held {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::optional<std::uint64_t> volume;
  };

  int Adopt(HANDLE handle, std::optional<std::uint64_t> volume = std::nullopt) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i].handle == INVALID_HANDLE_VALUE) {
        handles_[i] = Held{handle, volume};
        return static_cast<int>(i);
      }
    }
    handles_.push_back(Held{handle, volume});
    return static_cast<int>(handles_.size() - 1);
  }

  Held* Find(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
    Held& held = handles_[static_cast<std::size_t>(handle)];
    return held.handle == INVALID_HANDLE_VALUE ? nullptr : &held;
  }

  HANDLE Lookup(int handle) {
    Held* held = Find(handle);
    return held == nullptr ? INVALID_HANDLE_VALUE : held->handle;
  }

  // The volume of a held directory's entries: its own.
  std::optional<std::uint64_t> VolumeIn(int directory) {
    Held* held = Find(directory);
    return held == nullptr ? std::nullopt : held->volume;
  }

  // The entry OpenEntryAt opened last: its folder's handle, the name asked for, and the name
  // the folder lists it by (empty when the host would not tell).
  struct ListedEntry {
    int directory = -1;
    std::string name;
    std::string listed;
  };

  // A drive's root, opened once a run and held: every walk from that drive starts at a
  // handle of its own of this one, on the volume asked once. A Windows run never changes its
  // user (BecomeUser), so no handle opened with other rights serves a later walk.
  struct Root {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t volume = 0;
  };

  std::vector<Held> handles_;
  ListedEntry lastEntry_;
  Root roots_[26];
  DWORD drives_ = 0;
  bool drivesKnown_ = false;
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace orbendale
