#include "host/win32/links.h"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "host/win32/names.h"

namespace orbendale {
namespace {

// The layout of REPARSE_DATA_BUFFER (ntifs.h), which the user-mode headers lack.
struct ReparseHeader {
  DWORD tag;
  USHORT dataLength;
  USHORT reserved;
};
struct NameOffsets {
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};
constexpr ULONG kRelativeSymbolicLink = 1;  // SYMLINK_FLAG_RELATIVE

// The accounts that own the system: what root is on a POSIX host.
constexpr const wchar_t* kSystemOwners[] = {
    L"S-1-5-18",                                                        // LocalSystem
    L"S-1-5-32-544",                                                    // BUILTIN\Administrators
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};
constexpr std::uint32_t kFirstOwner = 1000;
constexpr std::uint32_t kFirstUnknownOwner = 0xF0000000;

// A volume's drive root ("E:/") from its name ("\??\Volume{...}\"); empty without one.
std::string DriveOfVolume(std::wstring_view volume) {
  std::wstring name = L"\\\\?\\" + std::wstring(volume.substr(4));
  if (!name.ends_with(L'\\')) name += L'\\';
  wchar_t paths[512];
  DWORD length = 0;
  if (!::GetVolumePathNamesForVolumeNameW(name.c_str(), paths, 512, &length)) return {};
  // The first of its mount paths that is a drive's root.
  for (const wchar_t* path = paths; *path != L'\0'; path += wcslen(path) + 1) {
    if (wcslen(path) == 3 && path[1] == L':') return HostPathOf(path);
  }
  return {};
}

}  // namespace

bool IsLinkTag(DWORD tag) { return IsReparseTagNameSurrogate(tag) != 0; }

int LinkTargetOf(const void* data, std::size_t size, std::string* target) {
  ReparseHeader header;
  if (size < sizeof header) return -EIO;
  std::memcpy(&header, data, sizeof header);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t names = sizeof header + sizeof(NameOffsets);
  ULONG flags = 0;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    if (size < names + sizeof flags) return -EIO;
    std::memcpy(&flags, bytes + names, sizeof flags);
    names += sizeof flags;
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return -EINVAL;
  }
  NameOffsets offsets;
  if (size < names) return -EIO;
  std::memcpy(&offsets, bytes + sizeof header, sizeof offsets);
  if (names + offsets.substituteOffset + offsets.substituteLength > size ||
      offsets.substituteLength % sizeof(wchar_t) != 0) {
    return -EIO;
  }
  std::wstring name(offsets.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), bytes + names + offsets.substituteOffset, offsets.substituteLength);
  if ((flags & kRelativeSymbolicLink) != 0) {
    *target = HostPathOf(name);
    return name.empty() ? -EINVAL : 0;
  }
  // Absolute: "\??\C:\BBS", or a volume "\??\Volume{...}\".
  if (!name.starts_with(L"\\??\\")) return -EINVAL;
  std::wstring_view rest = std::wstring_view(name).substr(4);
  if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\' && iswalpha(rest[0])) {
    *target = HostPathOf(rest);
    return 0;
  }
  if (rest.starts_with(L"Volume{")) {
    *target = DriveOfVolume(name);
    return target->empty() ? -EINVAL : 0;
  }
  return -EINVAL;
}

// Every identifier numbered this run, by its text ("S-1-5-21-...").
std::map<std::wstring, std::uint32_t>& Owners() {
  static std::map<std::wstring, std::uint32_t> owners;
  return owners;
}

std::uint32_t OwnerOfSid(PSID sid) {
  std::map<std::wstring, std::uint32_t>& owners = Owners();
  LPWSTR text = nullptr;
  if (sid == nullptr || !::IsValidSid(sid) || !::ConvertSidToStringSidW(sid, &text)) {
    return UnknownOwner();
  }
  std::wstring key = text;
  ::LocalFree(text);
  for (const wchar_t* system : kSystemOwners) {
    if (key == system) return 0;
  }
  auto [it, added] =
      owners.try_emplace(key, kFirstOwner + static_cast<std::uint32_t>(owners.size()));
  return it->second;
}

std::string AccountOfOwner(std::uint32_t owner) {
  for (const auto& [text, number] : Owners()) {
    if (number != owner) continue;
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(text.c_str(), &sid)) return {};
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use = SidTypeUnknown;
    const bool known =
        ::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use) != 0;
    ::LocalFree(sid);
    if (!known) return {};
    // The account as schtasks /ru and runas /user take it.
    std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
    return HostPathOf(account);
  }
  return {};
}

std::uint32_t UnknownOwner() {
  static std::uint32_t next = kFirstUnknownOwner;
  return next++;
}

std::uint32_t OwnerOfHandle(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return UnknownOwner();
  }
  std::uint32_t number = OwnerOfSid(owner);
  ::LocalFree(descriptor);
  return number;
}

std::uint32_t OwnerOfProcess() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return UnknownOwner();
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) != 0;
  ::CloseHandle(token);
  return ok ? OwnerOfSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : UnknownOwner();
}

}  // namespace orbendale
