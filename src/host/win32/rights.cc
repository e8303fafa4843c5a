#include "host/win32/rights.h"

#include "host/win32/errors.h"
#include "host/win32/links.h"
#include "host/win32/security.h"

namespace orbendale {
namespace {

// What lets somebody change what a file says, or take its name: writing its data, deleting
// or renaming it (or, for a folder, what it holds), and changing its rights or owner.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE |
                                        FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                                        GENERIC_WRITE | GENERIC_ALL;

// A user account is a user; everything else (well-known groups, aliases, unknown SIDs) a
// group. The process's own user, an account of the machine or a domain ("S-1-5-21-..."), is
// one without asking the account database.
bool IsUserAccount(PSID sid, std::uint32_t owner) {
  if (owner == OwnerOfProcess() && SidText(sid).starts_with(L"S-1-5-21-")) return true;
  std::wstring name, domain;
  SID_NAME_USE use = SidTypeUnknown;
  return LookupAccount(sid, &name, &domain, &use) && use == SidTypeUser;
}

}  // namespace

bool WindowsOverridesPermissions() {
  TOKEN_ELEVATION elevation{};
  const bool elevated = ProcessTokenInformation(TokenElevation, &elevation, sizeof elevation) &&
                        elevation.TokenIsElevated != 0;
  return elevated || OwnerOfProcess() == 0;
}

int WindowsAclWriters(HANDLE handle, std::vector<AclWriter>* writers) {
  writers->clear();
  std::vector<unsigned char> descriptor;
  PACL dacl = nullptr;
  if (int rc = SecurityOf(handle, DACL_SECURITY_INFORMATION, &descriptor); rc < 0) return rc;
  if (int rc = AccessListIn(descriptor, &dacl); rc < 0) return rc;
  if (dacl == nullptr) {
    // No access list at all: everybody may do everything.
    writers->push_back(AclWriter{true, UnknownOwner()});
    return 0;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = AceOf(dacl, i);
    if (ace == nullptr) return -EIO;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kChangingRights) == 0) continue;
    PSID sid = &allowed->SidStart;
    const std::uint32_t owner = OwnerOfSid(sid);
    if (owner != 0) writers->push_back(AclWriter{!IsUserAccount(sid, owner), owner});
  }
  return 0;
}

}  // namespace orbendale
