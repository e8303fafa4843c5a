#include "host/win32/links.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "host/win32/names.h"
#include "host/win32/security.h"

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
    // "E:\" has length 3 and gives "E:/"; a folder mount such as "C:\MNT\" is passed over.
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
  // Names start at byte 16 for a mount point, but at byte 20 for a symbolic link, whose flags come
  // in between.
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
  // The sum is taken in size_t, so the 16-bit fields cannot wrap it: a symbolic link with offset 0
  // and length 22 needs 42 bytes. An odd length would split a UTF-16 unit.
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

// An identifier numbered this run: its number, and the identifier itself.
struct NumberedOwner {
  std::uint32_t number = 0;
  std::vector<unsigned char> sid;
};

// Every identifier numbered this run, by its text ("S-1-5-21-...").
std::map<std::wstring, NumberedOwner>& Owners() {
  static std::map<std::wstring, NumberedOwner> owners;
  return owners;
}

std::uint32_t OwnerOfSid(PSID sid) {
  std::map<std::wstring, NumberedOwner>& owners = Owners();
  const std::wstring key = SidText(sid);
  if (key.empty()) return UnknownOwner();
  for (const wchar_t* system : kSystemOwners) {
    if (key == system) return 0;
  }
  auto [it, added] = owners.try_emplace(
      key, NumberedOwner{kFirstOwner + static_cast<std::uint32_t>(owners.size()), {}});
  if (added) it->second.sid = SidBytes(sid);
  return it->second.number;
}

std::string AccountOfOwner(std::uint32_t owner) {
  for (auto& [text, numbered] : Owners()) {
    if (numbered.number != owner) continue;
    std::wstring name, domain;
    SID_NAME_USE use = SidTypeUnknown;
    if (!LookupAccount(numbered.sid.data(), &name, &domain, &use)) return {};
    // The account as schtasks /ru and runas /user take it.
    return HostPathOf(domain.empty() ? name : domain + L"\\" + name);
  }
  return {};
}

std::uint32_t UnknownOwner() {
  static std::uint32_t next = kFirstUnknownOwner;
  return next++;
}

std::uint32_t OwnerOfHandle(HANDLE handle) {
  std::vector<unsigned char> descriptor;
  if (SecurityOf(handle, OWNER_SECURITY_INFORMATION, &descriptor) < 0) return UnknownOwner();
  PSID owner = OwnerIn(descriptor);
  return owner == nullptr ? UnknownOwner() : OwnerOfSid(owner);
}

// A process's token keeps its user for the whole run: it is asked once.
std::uint32_t OwnerOfProcess() {
  static const std::uint32_t user = [] {
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    if (!ProcessTokenInformation(TokenUser, buffer, sizeof buffer)) return UnknownOwner();
    return OwnerOfSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  }();
  return user;
}

}  // namespace orbendale
