// Windows' links as the walk reads them: the name a symbolic link, junction or mount point
// leads to, from the reparse data the file system gives (built here byte for byte, as Wine
// makes none), and the owner numbers that the link rule compares.
#include "host/win32/links.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace orbendale {
namespace {

// REPARSE_DATA_BUFFER of a symbolic link (with its flags) or a mount point, the substitute
// name first, then the print name.
std::vector<unsigned char> ReparseData(DWORD tag, const std::wstring& substitute, ULONG flags = 0,
                                       const std::wstring& print = L"shown") {
  std::vector<unsigned char> data(8);
  auto put = [&data](const void* bytes, std::size_t size) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    data.insert(data.end(), from, from + size);
  };
  const USHORT offsets[] = {0, static_cast<USHORT>(substitute.size() * 2),
                            static_cast<USHORT>(substitute.size() * 2),
                            static_cast<USHORT>(print.size() * 2)};
  put(offsets, sizeof offsets);
  if (tag == IO_REPARSE_TAG_SYMLINK) put(&flags, sizeof flags);
  put(substitute.data(), substitute.size() * 2);
  put(print.data(), print.size() * 2);
  std::memcpy(data.data(), &tag, sizeof tag);
  const auto length = static_cast<USHORT>(data.size() - 8);
  std::memcpy(data.data() + 4, &length, sizeof length);
  return data;
}

TEST(Win32LinksTest, EachLinkLeadsToTheHostNameItsDataNames) {
  const struct {
    const char* what;
    std::vector<unsigned char> data;
    int result;
    std::string target;
  } cases[] = {
      {"absolute symbolic link", ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\BBS\\DATA"), 0,
       "C:/BBS/DATA"},
      {"relative symbolic link", ReparseData(IO_REPARSE_TAG_SYMLINK, L"..\\DATA", 1), 0, "../DATA"},
      {"junction", ReparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\Boards\\"), 0, "D:/Boards/"},
      {"mount point of a volume with no drive",
       ReparseData(IO_REPARSE_TAG_MOUNT_POINT,
                   L"\\??\\Volume{00000000-0000-0000-0000-000000000000}\\"),
       -EINVAL, ""},
      {"network symbolic link", ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\UNC\\srv\\share"),
       -EINVAL, ""},
      {"deduplicated file", ReparseData(IO_REPARSE_TAG_DEDUP, L"\\??\\C:\\X"), -EINVAL, ""},
      {"empty relative name", ReparseData(IO_REPARSE_TAG_SYMLINK, L"", 1), -EINVAL, ""},
  };
  for (const auto& c : cases) {
    std::string target;
    EXPECT_EQ(LinkTargetOf(c.data.data(), c.data.size(), &target), c.result) << c.what;
    EXPECT_EQ(target, c.target) << c.what;
  }
}

TEST(Win32LinksTest, DataCutShortIsAnInputOutputError) {
  std::vector<unsigned char> data = ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\BBS");
  std::string target;
  for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{19}, data.size() - 12}) {
    EXPECT_EQ(LinkTargetOf(data.data(), size, &target), -EIO) << size;
  }
}

TEST(Win32LinksTest, OnlyNameSurrogatesAreLinks) {
  EXPECT_TRUE(IsLinkTag(IO_REPARSE_TAG_SYMLINK));
  EXPECT_TRUE(IsLinkTag(IO_REPARSE_TAG_MOUNT_POINT));
  EXPECT_FALSE(IsLinkTag(IO_REPARSE_TAG_DEDUP));
  EXPECT_FALSE(IsLinkTag(0x9000001A));  // a cloud file
}

PSID Sid(const wchar_t* text) {
  PSID sid = nullptr;
  EXPECT_TRUE(::ConvertStringSidToSidW(text, &sid)) << text;
  return sid;
}

TEST(Win32LinksTest, OwnersAreTheSystemsOrOneNumberPerAccount) {
  for (const wchar_t* system :
       {L"S-1-5-18", L"S-1-5-32-544",
        L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
    PSID sid = Sid(system);
    EXPECT_EQ(OwnerOfSid(sid), 0u);
    ::LocalFree(sid);
  }
  PSID bbs = Sid(L"S-1-5-21-1-2-3-1001");
  PSID caller = Sid(L"S-1-5-21-1-2-3-1002");
  const std::uint32_t bbsOwner = OwnerOfSid(bbs);
  EXPECT_NE(bbsOwner, 0u);
  EXPECT_NE(OwnerOfSid(caller), bbsOwner);
  EXPECT_NE(OwnerOfSid(caller), 0u);
  EXPECT_EQ(OwnerOfSid(bbs), bbsOwner);
  ::LocalFree(bbs);
  ::LocalFree(caller);
  // An owner that cannot be read is nobody's.
  EXPECT_NE(OwnerOfSid(nullptr), OwnerOfSid(nullptr));
  EXPECT_NE(UnknownOwner(), 0u);
  EXPECT_EQ(OwnerOfProcess(), HostFileSystem().UserId());
}

}  // namespace
}  // namespace orbendale
