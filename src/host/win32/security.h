// A handle's security descriptor, the process's token and the text of a SID through ntdll's
// own calls, which every Windows has, so that a run loads no advapi32.dll (under Wine its
// load costs a tenth of a program's start); the account database, which only advapi32 has,
// loads it when a SID is first looked up there.
#pragma once

#include <string>
#include <vector>

#include "host/win32/windows_api.h"

namespace orbendale {

// The parts of the handle's security descriptor that information names (OWNER_ or
// DACL_SECURITY_INFORMATION), self-relative, in one call where they fit the first guess
// (READ_CONTROL); -errno.
int SecurityOf(HANDLE handle, SECURITY_INFORMATION information,
               std::vector<unsigned char>* descriptor);

// The descriptor's owner, null where it has none.
PSID OwnerIn(std::vector<unsigned char>& descriptor);

// The descriptor's access list; null where it has none, or a null one: everybody may do
// everything. -errno for a descriptor that is no descriptor.
int AccessListIn(std::vector<unsigned char>& descriptor, PACL* dacl);

// The entry of the access list at index; null past its end.
void* AceOf(PACL dacl, DWORD index);

// The process token's information of the class, in buffer; false where it cannot be read.
bool ProcessTokenInformation(TOKEN_INFORMATION_CLASS type, void* buffer, ULONG size);

// The SID as text ("S-1-5-21-..."); empty for no valid SID.
std::wstring SidText(PSID sid);

// A copy of the SID; empty for no valid SID.
std::vector<unsigned char> SidBytes(PSID sid);

// The account database's name of the SID (the account and its domain) and its kind; false
// where it has none.
bool LookupAccount(PSID sid, std::wstring* name, std::wstring* domain, SID_NAME_USE* use);

}  // namespace orbendale
