// Whom a file's access list lets change it, as an elevated run's decision on a board reads it
// (FileSystem::AclWriters): the running user's own entry is a user's, an entry of everybody a
// group's, and the accounts that own the system are nobody else.
#include "host/win32/rights.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/win32/links.h"
#include "runtime/files/held_handle.h"
#include "support/end_to_end.h"
#include "support/path_calls.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

bool Lists(const std::vector<AclWriter>& writers, bool group, std::uint32_t id) {
  return std::any_of(writers.begin(), writers.end(), [&](const AclWriter& writer) {
    return writer.group == group && writer.id == id;
  });
}

// The writers of the file as the walk finds it: opened itself in its held directory.
std::vector<AclWriter> WritersOf(const TempDirectory& dir, const std::string& name) {
  FileSystem& fs = HostFileSystem();
  HeldHandle held(fs, HostPathCalls().OpenDirectory(dir.path()));
  FileStatus status;
  HeldHandle file(fs, fs.OpenEntryAt(held.Get(), name, &status));
  std::vector<AclWriter> writers;
  EXPECT_TRUE(file);
  EXPECT_EQ(fs.AclWriters(file.Get(), &writers), 0);
  return writers;
}

// Gives everybody the right to write the file, beside what its access list already grants.
void LetEverybodyWrite(const std::string& path) {
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), READ_CONTROL | WRITE_DAC, 7, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;FA;;;SY)(A;;FA;;;OW)(A;;0x12019f;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  EXPECT_TRUE(::SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor));
  ::LocalFree(descriptor);
  ::CloseHandle(handle);
}

std::uint32_t OwnerOfText(const wchar_t* text) {
  PSID sid = nullptr;
  EXPECT_TRUE(::ConvertStringSidToSidW(text, &sid)) << text;
  const std::uint32_t owner = OwnerOfSid(sid);
  ::LocalFree(sid);
  return owner;
}

TEST(Win32RightsTest, TheAccessListNamesTheRunningUserAndEverybodyAsTheyAre) {
  TempDirectory dir;
  dir.Write("DORVEX.CFG", "board\r\n");
  FileSystem& fs = HostFileSystem();
  const std::uint32_t everybody = OwnerOfText(L"S-1-1-0");
  std::vector<AclWriter> writers = WritersOf(dir, "DORVEX.CFG");
  EXPECT_TRUE(Lists(writers, false, fs.UserId())) << "the running user, a user";
  EXPECT_FALSE(Lists(writers, true, everybody)) << "everybody only reads it";
  EXPECT_FALSE(Lists(writers, false, 0) || Lists(writers, true, 0)) << "the system's owners";
  LetEverybodyWrite(dir.PathOf("DORVEX.CFG"));
  writers = WritersOf(dir, "DORVEX.CFG");
  EXPECT_TRUE(Lists(writers, true, everybody)) << "everybody, a group";
  EXPECT_TRUE(Lists(writers, false, fs.UserId()));
  // The account database names the running user, as the check's advice does.
  EXPECT_FALSE(fs.AccountName(false, fs.UserId()).empty());
}

}  // namespace
}  // namespace orbendale
