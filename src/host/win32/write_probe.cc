// The host's answers on Windows, as an open by the run would meet them: the process's own
// token against the object's security descriptor (AccessCheck), the read-only attribute, a
// read-only volume, and other programs' sharing modes. Nothing is written, made or removed:
// sharing is asked by an open that the run would make too, closed again at once.
#include "host/write_probe.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "host/win32/errors.h"
#include "host/win32/names.h"
#include "host/win32/open_modes.h"
#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

int Fail() { return -ErrnoOfWindowsError(::GetLastError()); }

// The token a check of access is made with: the thread's when it impersonates, else a copy
// of the process's own (AccessCheck takes only an impersonation token).
class AccessToken {
 public:
  AccessToken() {
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token_)) return;
    HANDLE primary = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &primary)) {
      return;
    }
    if (!::DuplicateToken(primary, SecurityImpersonation, &token_)) token_ = nullptr;
    ::CloseHandle(primary);
  }
  ~AccessToken() {
    if (token_ != nullptr) ::CloseHandle(token_);
  }
  AccessToken(const AccessToken&) = delete;
  AccessToken& operator=(const AccessToken&) = delete;
  HANDLE get() const { return token_; }

 private:
  HANDLE token_ = nullptr;
};

// 0 when the object's security grants the token every right asked for, -EACCES when it
// does not. A descriptor that cannot be read (no right to read it) leaves the answer to the
// open itself: 0.
int AccessAllowed(const std::wstring& path, DWORD desired) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  ::GetFileSecurityW(path.c_str(), kParts, nullptr, 0, &needed);
  if (needed == 0) return 0;
  std::vector<BYTE> descriptor(needed);
  if (!::GetFileSecurityW(path.c_str(), kParts, descriptor.data(), needed, &needed)) return 0;
  AccessToken token;
  if (token.get() == nullptr) return 0;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  ::MapGenericMask(&desired, &mapping);
  alignas(PRIVILEGE_SET) BYTE privileges[256];
  DWORD privilegesLength = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  if (!::AccessCheck(descriptor.data(), token.get(), desired, &mapping,
                     reinterpret_cast<PRIVILEGE_SET*>(privileges), &privilegesLength, &granted,
                     &allowed)) {
    return 0;
  }
  return allowed ? 0 : -EACCES;
}

// -EROFS when the path lies on a volume that takes no writes. Asked of a handle that may
// only read attributes, which no sharing mode refuses.
int VolumeWritable(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD flags = 0;
  BOOL known =
      ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  ::CloseHandle(handle);
  return known && (flags & FILE_READ_ONLY_VOLUME) != 0 ? -EROFS : 0;
}

// Opens the existing file as the run's open does, for the access and with the run's sharing
// (others may read it while the run writes), and closes it again: another program's handle
// that does not share so refuses it.
int SharingAllows(const std::wstring& path, FileAccess access) {
  HANDLE handle = ::CreateFileW(path.c_str(), DesiredAccess(access), ShareMode(OpenRequest{access}),
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail();
  ::CloseHandle(handle);
  return 0;
}

class Win32WriteProbe final : public WriteProbe {
 public:
  int MayOpen(const std::string& path, FileAccess access) override {
    std::wstring wide = WidePath(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Fail();
    bool writes = access != FileAccess::Read;
    bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (writes && !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return -EACCES;
    if (writes) {
      if (int rc = VolumeWritable(wide); rc < 0) return rc;
    }
    if (int rc = AccessAllowed(wide, DesiredAccess(access)); rc < 0) return rc;
    // A directory is never opened for writing: the caller tells the run's refusal.
    if (directory) return 0;
    return SharingAllows(wide, access);
  }

  int MayChangeDirectory(const std::string& directory) override {
    std::wstring wide = WidePath(directory);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Fail();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return -ENOTDIR;
    if (int rc = VolumeWritable(wide); rc < 0) return rc;
    return AccessAllowed(wide, FILE_ADD_FILE | FILE_TRAVERSE);
  }

  // The run's rename refuses a read-only file, and Windows refuses to replace a file that
  // another program holds open without letting it be deleted: an open that asks for the
  // right to delete meets that program's sharing, and deletes nothing.
  int MayReplace(const std::string& path) override {
    std::wstring wide = WidePath(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // nothing there to replace
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return -EACCES;
    if (AccessAllowed(wide, DELETE) < 0) return -EBUSY;
    HANDLE handle = ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      // The run's rename reports a refused replacement as a file held by another program.
      return error == ERROR_ACCESS_DENIED ? -EBUSY : -ErrnoOfWindowsError(error);
    }
    ::CloseHandle(handle);
    return 0;
  }

  // A new Windows file takes its directory's rights; only the read-only attribute follows
  // from the requested bits.
  FileStatus NewFileStatus(std::uint32_t requestedMode) override {
    FileStatus status;
    status.isRegular = true;
    status.mode = (requestedMode & 0222) == 0 ? 0444 : 0666;
    status.linkCount = 1;
    return status;
  }
};

}  // namespace

WriteProbe& HostWriteProbe() {
  static Win32WriteProbe probe;
  return probe;
}

}  // namespace orbendale
