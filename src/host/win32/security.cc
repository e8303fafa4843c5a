#include "host/win32/security.h"

#include <winternl.h>

#include "host/win32/errors.h"

// ntdll's security calls, which the headers of user-mode programs lack.
extern "C" {
NTSTATUS NTAPI NtQuerySecurityObject(HANDLE handle, SECURITY_INFORMATION information,
                                     PSECURITY_DESCRIPTOR descriptor, ULONG length, PULONG needed);
NTSTATUS NTAPI RtlGetOwnerSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                             PBOOLEAN defaulted);
NTSTATUS NTAPI RtlGetDaclSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PBOOLEAN present,
                                            PACL* dacl, PBOOLEAN defaulted);
NTSTATUS NTAPI RtlGetAce(PACL dacl, ULONG index, PVOID* ace);
BOOLEAN NTAPI RtlValidSid(PSID sid);
ULONG NTAPI RtlLengthSid(PSID sid);
NTSTATUS NTAPI NtOpenProcessToken(HANDLE process, ACCESS_MASK access, PHANDLE token);
NTSTATUS NTAPI NtQueryInformationToken(HANDLE token, TOKEN_INFORMATION_CLASS type, PVOID buffer,
                                       ULONG length, PULONG returned);
}

namespace orbendale {
namespace {

constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
// A descriptor of an owner and an access list of a few dozen entries fits.
constexpr std::size_t kFirstGuess = 2048;

int ErrnoOf(NTSTATUS status) { return -ErrnoOfWindowsError(::RtlNtStatusToDosError(status)); }

using LookupAccountSidCall = BOOL(WINAPI*)(LPCWSTR, PSID, LPWSTR, LPDWORD, LPWSTR, LPDWORD,
                                           PSID_NAME_USE);

// advapi32's lookup, from the system's own folder only; null where it cannot be loaded.
LookupAccountSidCall AccountLookup() {
  static const LookupAccountSidCall call = [] {
    HMODULE module = ::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC found = module == nullptr ? nullptr : ::GetProcAddress(module, "LookupAccountSidW");
    // Through the generic function type, which a call's own type may be cast from.
    return reinterpret_cast<LookupAccountSidCall>(reinterpret_cast<void (*)()>(found));
  }();
  return call;
}

}  // namespace

int SecurityOf(HANDLE handle, SECURITY_INFORMATION information,
               std::vector<unsigned char>* descriptor) {
  descriptor->resize(kFirstGuess);
  ULONG needed = 0;
  NTSTATUS status = ::NtQuerySecurityObject(handle, information, descriptor->data(),
                                            static_cast<ULONG>(descriptor->size()), &needed);
  if (status == kBufferTooSmall) {
    descriptor->resize(needed);
    status = ::NtQuerySecurityObject(handle, information, descriptor->data(),
                                     static_cast<ULONG>(descriptor->size()), &needed);
  }
  return status < 0 ? ErrnoOf(status) : 0;
}

PSID OwnerIn(std::vector<unsigned char>& descriptor) {
  PSID owner = nullptr;
  BOOLEAN defaulted = FALSE;
  if (::RtlGetOwnerSecurityDescriptor(descriptor.data(), &owner, &defaulted) < 0) return nullptr;
  return owner;
}

int AccessListIn(std::vector<unsigned char>& descriptor, PACL* dacl) {
  BOOLEAN present = FALSE, defaulted = FALSE;
  *dacl = nullptr;
  NTSTATUS status = ::RtlGetDaclSecurityDescriptor(descriptor.data(), &present, dacl, &defaulted);
  if (status < 0) return ErrnoOf(status);
  if (!present) *dacl = nullptr;
  return 0;
}

void* AceOf(PACL dacl, DWORD index) {
  void* ace = nullptr;
  return dacl != nullptr && ::RtlGetAce(dacl, index, &ace) >= 0 ? ace : nullptr;
}

bool ProcessTokenInformation(TOKEN_INFORMATION_CLASS type, void* buffer, ULONG size) {
  HANDLE token = nullptr;
  if (::NtOpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) < 0) return false;
  ULONG returned = 0;
  const bool read = ::NtQueryInformationToken(token, type, buffer, size, &returned) >= 0;
  ::CloseHandle(token);
  return read;
}

std::wstring SidText(PSID sid) {
  if (sid == nullptr || !::RtlValidSid(sid)) return {};
  wchar_t room[256];
  UNICODE_STRING text{0, sizeof room, room};
  if (::RtlConvertSidToUnicodeString(&text, sid, FALSE) < 0) return {};
  return std::wstring(room, text.Length / sizeof(wchar_t));
}

std::vector<unsigned char> SidBytes(PSID sid) {
  if (sid == nullptr || !::RtlValidSid(sid)) return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + ::RtlLengthSid(sid));
}

bool LookupAccount(PSID sid, std::wstring* name, std::wstring* domain, SID_NAME_USE* use) {
  LookupAccountSidCall lookup = AccountLookup();
  if (lookup == nullptr) return false;
  wchar_t account[256], realm[256];
  DWORD accountLength = 256, realmLength = 256;
  *use = SidTypeUnknown;
  if (!lookup(nullptr, sid, account, &accountLength, realm, &realmLength, use)) return false;
  name->assign(account, accountLength);
  domain->assign(realm, realmLength);
  return true;
}

}  // namespace orbendale
