#include "host/win32/rights.h"

#include <aclapi.h>

#include "host/win32/errors.h"
#include "host/win32/links.h"

namespace orbendale {
namespace {

// What lets somebody change what a file says, or take its name: writing its data, deleting
// or renaming it (or, for a folder, what it holds), and changing its rights or owner.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE |
                                        FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                                        GENERIC_WRITE | GENERIC_ALL;

bool IsUserAccount(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use = SidTypeUnknown;
  return ::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use) &&
         use == SidTypeUser;
}

}  // namespace

bool WindowsOverridesPermissions() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD length = 0;
  const bool elevated =
      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length) &&
      elevation.TokenIsElevated != 0;
  ::CloseHandle(token);
  return elevated || OwnerOfProcess() == 0;
}

int WindowsAclWriters(HANDLE handle, std::vector<AclWriter>* writers) {
  writers->clear();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD rc = ::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               &dacl, nullptr, &descriptor);
  if (rc != ERROR_SUCCESS) return -ErrnoOfWindowsError(rc);
  int result = 0;
  if (dacl == nullptr) {
    // No access list at all: everybody may do everything.
    writers->push_back(AclWriter{true, UnknownOwner()});
  }
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) {
      result = -EIO;
      break;
    }
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kChangingRights) == 0) continue;
    PSID sid = &allowed->SidStart;
    const std::uint32_t owner = OwnerOfSid(sid);
    if (owner != 0) writers->push_back(AclWriter{!IsUserAccount(sid), owner});
  }
  ::LocalFree(descriptor);
  return result;
}

}  // namespace orbendale
