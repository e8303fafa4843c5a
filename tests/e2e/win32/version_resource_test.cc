// Each Windows program's version resource, read as Explorer's Details reads it (the version
// API): the product's name and version, and the file's version, in the numbers and the texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// Turns a program's version block into plain strings that the test can compare directly.
// ReadVersionResource loads the whole block, then looks up three named texts and the binary
// version numbers in it. When the block cannot be loaded, found stays false and the strings stay
// empty, so the test checks found first.
struct VersionResource {
  bool found = false;
  std::string fileVersion;
  std::string productVersion;
  std::string productName;
  std::string fixedFileVersion;  // "2.0.0.0", from the numbers
};

VersionResource ReadVersionResource(const std::string& program) {
  const std::wstring path = fs::path(WindowsPathOf(program)).make_preferred().wstring();
  VersionResource resource;
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return resource;
  std::vector<BYTE> data(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return resource;
  resource.found = true;
  auto text = [&](const wchar_t* name) {
    // The key selects the US English (0409), Unicode (04B0) table; texts stored under another
    // language or code page come back as "(none)".
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
      return std::string("(none)");
    }
    return fs::path(std::wstring(value, length > 0 ? length - 1 : 0)).string();
  };
  resource.fileVersion = text(L"FileVersion");
  resource.productVersion = text(L"ProductVersion");
  resource.productName = text(L"ProductName");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    resource.fixedFileVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
  }
  return resource;
}

TEST(VersionResourceTest, EveryProgramNamesTheProductAndItsVersion) {
  const std::string version = ORBENDALE_VERSION;
  for (const char* program : {ORBENDALE_EXE, ORBENDALE_CHECK_EXE, ORBENDALE_VIEW_EXE}) {
    SCOPED_TRACE(program);
    VersionResource resource = ReadVersionResource(program);
    // A missing resource ends the test here, leaving later programs unchecked.
    ASSERT_TRUE(resource.found) << "no version resource: error " << ::GetLastError();
    EXPECT_EQ(resource.productName, "Orbendale");
    EXPECT_EQ(resource.productVersion, version);
    EXPECT_EQ(resource.fileVersion, version + ".0.0");
    EXPECT_EQ(resource.fixedFileVersion, version + ".0.0");
  }
}

}  // namespace
}  // namespace orbendale
