// Boards in folders whose names have no DOS form (under Wine in the build, which makes short
// names): the folder is the short name Windows keeps for it, as under DOS, so the run writes
// its bulletin there and the check's verdict names the same file; a folder whose name has a
// DOS form keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// The DOS form Windows gives the folder: its short path, "C:\ORBE~Y0N.1"; empty without one.
std::string ShortPathOf(const std::string& path) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = ::GetShortPathNameW(Wide(path).c_str(), buffer, MAX_PATH + 1);
  return length == 0 || length > MAX_PATH ? std::string()
                                          : fs::path(std::wstring(buffer, length)).string();
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Folders made at the root of C: for the test, removed again with all they hold; a folder
// that was there before is never touched.
class RootFolders {
 public:
  ~RootFolders() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::error_code ignored;
      fs::remove_all(fs::path(Wide(*it)), ignored);
    }
  }
  // False when the folder was there already: only a folder above the board may be.
  bool Make(const std::string& path, bool mayBeThere) {
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
      made_.push_back(path);
      return true;
    }
    return mayBeThere && fs::is_directory(fs::path(Wide(path)));
  }

 private:
  std::vector<std::string> made_;
};

TEST(WindowsShortNames, BoardsInFoldersWithoutDosFormGetTheirBulletin) {
  const struct {
    std::vector<std::string> folders;  // made in turn; the last is the board's
    bool shortName;                    // its DOS form is the short name, not its own
  } cases[] = {
      {{"C:/orbendale-2.0.1"}, true},
      {{"C:/BBS.NIGHTLY.2024"}, true},
      {{"C:/BBS", "C:/BBS/node.1.data"}, true},
      {{"C:/My Board"}, false},
  };
  const std::string expected =
      ReadFileBytes(WindowsPathOf(std::string(ORBENDALE_TEST_DATA) + "/worked_example.bbs"));
  ASSERT_FALSE(expected.empty());
  for (const auto& c : cases) {
    const std::string board = c.folders.back();
    SCOPED_TRACE(board);
    RootFolders made;
    bool fresh = true;
    for (const std::string& folder : c.folders) fresh = fresh && made.Make(folder, folder != board);
    if (!fresh) {
      ADD_FAILURE() << "a folder " << board << " was there before the test: left alone";
      continue;
    }
    const std::string shortPath = ShortPathOf(board);
    const std::string windowsPath = fs::path(board).make_preferred().string();
    if (c.shortName && Upper(shortPath) == Upper(windowsPath)) {
      GTEST_SKIP() << "this volume keeps no short names";
    }
    const std::string dosFolder = c.shortName ? Upper(shortPath) : Upper(windowsPath);
    WriteFileBytes(board + "/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    WriteFileBytes(board + "/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));

    RunResult check = RunCommand({WindowsPathOf(ORBENDALE_CHECK_EXE)}, board);
    EXPECT_EQ(check.exitStatus, 0) << check.errors;
    std::string text = check.output;
    std::erase(text, '\r');
    EXPECT_NE(text.find("Directory: " + windowsPath + ", drive C: " + dosFolder + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("a run here writes " + dosFolder + "\\CALLS.BBS (" + windowsPath +
                        "\\CALLS.BBS)"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(fs::path(Wide(board + "/CALLS.BBS")))) << "the check wrote";

    RunResult run = RunOrbendale(board);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(ReadFileBytes(board + "/CALLS.BBS") == expected);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(fs::path(Wide(board)))) {
      entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  }
}

}  // namespace
}  // namespace orbendale
