// orbendale-check.exe on real Windows boards (under Wine in the build): a good board, and one
// board for each kind of mistake that Windows has. The check must name the error a real run
// stops at, show Windows paths, and change nothing on the disk; files that another program
// holds open or locked are met as the run meets them.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/check_mistakes.h"
#include "support/end_to_end.h"
#include "support/json_value.h"
#include "support/user_file_builder.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// The path as the check shows it: "C:\Users\...\out\CALLS.BBS".
std::string Shown(const std::string& path) { return fs::path(path).make_preferred().string(); }

// The check writes its text through the C runtime, which ends each line in CR LF.
std::string Lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Everything Windows tells about every entry below the directory and the directory itself:
// attributes, size, creation and modification times, and the bytes of each file.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  auto add = [&](const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    auto time = [](const FILETIME& t) {
      return std::to_string((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    };
    std::string fact = std::to_string(data.dwFileAttributes) + " s" +
                       std::to_string(data.nFileSizeLow) + " c" + time(data.ftCreationTime) + " m" +
                       time(data.ftLastWriteTime);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      fact += " " + ReadFileBytes(path.generic_string());
    }
    entries[path.generic_string()] = fact;
  };
  add(fs::path(root));
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(root))) add(entry.path());
  return entries;
}

// Another program's hold on a file: open with the sharing it allows, and optionally a lock
// on all of it. The test process is that program; the check and the run are others.
class Holder {
 public:
  Holder(const std::string& path, DWORD access, DWORD share, bool lock) {
    handle_ = ::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    held_ = !lock || ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  MAXDWORD, MAXDWORD, &at);
  }
  ~Holder() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool held_ = false;
};

struct Board : CheckBoard {
  Board() : CheckBoard("\\") {}
  ~Board() {
    // A read-only file would outlive the directory's removal.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(dir.path()))) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  // What another program holds while the check and the run look: the path, and how.
  std::string heldPath;
  DWORD heldAccess = GENERIC_READ | GENERIC_WRITE;
  DWORD heldShare = 0;
  bool heldLocked = false;
};

RunResult Check(const Board& board, std::vector<std::string> options = {}) {
  std::vector<std::string> command{WindowsPathOf(ORBENDALE_CHECK_EXE)};
  command.insert(command.end(), options.begin(), options.end());
  return RunCommand(command, board.WorkDir());
}

// The verdict of the JSON output as a JSON reader reads it: "error writes exitStatus", or
// what is wrong.
std::string JsonVerdict(const std::string& json) {
  std::optional<JsonValue> value = ParseJson(json);
  if (!value) return "not JSON: " + json;
  const JsonValue& verdict = (*value)["verdict"];
  if (verdict["error"].kind != JsonValue::Kind::Number ||
      verdict["writes"].kind != JsonValue::Kind::Bool ||
      (*value)["exitStatus"].kind != JsonValue::Kind::Number || verdict["text"].text.empty()) {
    return "no verdict: " + json;
  }
  return std::to_string(static_cast<int>(verdict["error"].number)) +
         (verdict["writes"].boolean ? " true " : " false ") +
         std::to_string(static_cast<int>((*value)["exitStatus"].number));
}

using BoardMistake = Mistake<Board>;

void MakeReadOnly(const Board& board, const std::string& name) {
  ::SetFileAttributesW(Wide(board.dir.PathOf(name)).c_str(), FILE_ATTRIBUTE_READONLY);
}

const std::vector<BoardMistake> kMistakes = MistakesOf<Board>(
    "\\",
    {
        {"locked user file",
         [](Board& b) {
           b.heldPath = "USERS.DAT";
           b.heldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
           b.heldLocked = true;
         },
         70, "another program holds a lock on the user file"},
        {"user file held open without sharing",
         [](Board& b) {
           b.heldPath = "USERS.DAT";
           b.heldShare = 0;
         },
         70, "holds it open without sharing it", "while opening the user file"},
        {"read-only bulletin",
         [](Board& b) {
           b.dir.Write("out/CALLS.BBS", "old bulletin");
           MakeReadOnly(b, "out/CALLS.BBS");
         },
         75, "has the read-only attribute: clear it (attrib -r \""},
        {"LF line ends, which Notepad keeps",
         [](Board& b) { b.dir.Write("DORVEX.CFG", "Board\n\nout\\CALLS\nend\n"); }, 62,
         "end every line with CR LF by running powershell -Command \"(Get-Content DORVEX.CFG) | "
         "Set-Content DORVEX.CFG\" in "},
        {"a user file without a whole record, its folder shown as typed",
         [](Board& b) { b.dir.Write("USERS.DAT", std::string(700, 'u')); }, 6,
         "holds no whole record (700 bytes)", "", "\\ as USERS.DAT\n", "\\\\ as USERS.DAT"},
        {"line 2 in quote marks, as Explorer copies a path",
         [](Board& b) { WriteConfig(b.dir, "\"C:\\My Board\\\"", "out\\CALLS"); }, 64,
         "it is in quote marks, which are no part of a DOS name: write the path without them", "",
         "", "/srv/bbs"},
        {"a failing board's JSON names no owner by number",
         [](Board& b) { std::filesystem::remove(b.dir.PathOf("USERS.DAT")); }, 6,
         "does not exist, so a run creates it empty", "", "", "\"owner\""},
        {"bulletin named as a device", [](Board& b) { WriteConfig(b.dir, "", "out\\PRN"); }, 68,
         "\"PRN\" is a device name Windows reserves in every folder: choose another line 3"},
        {"bulletin held open by a reader",
         [](Board& b) {
           b.dir.Write("out/CALLS.BBS", "old bulletin");
           b.heldPath = "out/CALLS.BBS";
           b.heldAccess = GENERIC_READ;
           b.heldShare = FILE_SHARE_READ;
         },
         70, "is locked or held open by another program", "while opening the bulletin",
         "link(s); another program holds it open or locked, so no one may write it now\n"},
        {"bulletin held by a reader that lets it be written, not replaced",
         [](Board& b) {
           b.dir.Write("out/CALLS.BBS", "old bulletin");
           b.heldPath = "out/CALLS.BBS";
           b.heldAccess = GENERIC_READ;
           b.heldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
         },
         70, "is locked or held open by another program",
         "while closing the bulletin and putting it in place"},
    });

TEST(CheckWindowsEndToEnd, GoodBoardWritesAndTheFactsMatchTheRealRun) {
  Board board;
  const auto [check, json] = CheckShowAndJson(board, Check, Snapshot);
  ASSERT_EQ(check.exitStatus, 0) << check.output << check.errors;
  EXPECT_EQ(json.exitStatus, 0);
  const std::string text = Lines(check.output);
  const std::string target = board.dir.PathOf("out/CALLS.BBS");
  EXPECT_NE(text.find("Directory: " + Shown(board.dir.path()) + ", drive "), std::string::npos)
      << text;
  EXPECT_NE(text.find("\\OUT\\CALLS.BBS (" + Shown(target) + ")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4096 bytes: 4 whole record(s), no partial record"), std::string::npos);
  EXPECT_NE(text.find("no other process holds a lock on it"), std::string::npos);
  EXPECT_NE(text.find("Statistics: 4 records, 33 calls in all, 8.25 calls per user"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("a run replaces it atomically"), std::string::npos);
  EXPECT_EQ(text.find("To change:"), std::string::npos);
  EXPECT_EQ(text.find(board.dir.path()), std::string::npos) << "a path shown with '/'";
  EXPECT_EQ(JsonVerdict(json.output), "0 true 0");

  ASSERT_EQ(RunOrbendale(board.dir.path()).exitStatus, 0);
  const std::string bulletin = ReadFileBytes(target);
  ASSERT_FALSE(bulletin.empty());
  EXPECT_NE(bulletin.find("Average Calls Per User =  8.25\r\n"), std::string::npos);
  EXPECT_NE(json.output.find("\"size\":" + std::to_string(bulletin.size())), std::string::npos);
  // The bulletin the check shows is the one the run writes, drawn by the viewer's renderer.
  RunResult view = RunCommand({WindowsPathOf(ORBENDALE_VIEW_EXE), target}, board.dir.path());
  ASSERT_EQ(view.exitStatus, 0);
  EXPECT_TRUE(check.output.ends_with(view.output)) << check.output;
}

// The check names the error, says what to change, and leaves every byte and time of the board
// as it was; a real run in the same board stops too, writing no bulletin.
TEST(CheckWindowsEndToEnd, EachMistakeNamesTheErrorTheRunStopsAtAndChangesNothing) {
  for (const BoardMistake& mistake : kMistakes) {
    SCOPED_TRACE(mistake.name);
    Board board;
    mistake.make(board);
    std::optional<Holder> holder;
    if (!board.heldPath.empty()) {
      holder.emplace(board.dir.PathOf(board.heldPath), board.heldAccess, board.heldShare,
                     board.heldLocked);
      ASSERT_TRUE(holder->held());
    }
    const std::string bulletinBefore = ReadFileBytes(board.dir.PathOf(board.bulletin));
    const bool hadBulletin = board.dir.Exists(board.bulletin);
    auto before = Snapshot(board.dir.path());

    RunResult check = Check(board);
    const std::string text = Lines(check.output);
    EXPECT_EQ(check.exitStatus, 1) << text << check.errors;
    const std::string number = "stops at error " + std::to_string(mistake.error) + " \"";
    EXPECT_NE(text.find(number), std::string::npos) << text;
    EXPECT_NE(text.find("To change: "), std::string::npos) << text;
    EXPECT_NE(text.find(mistake.advice), std::string::npos) << text;
    EXPECT_NE(text.find(mistake.step), std::string::npos) << text;
    EXPECT_NE(text.find(mistake.fact), std::string::npos) << text;
    EXPECT_EQ(ConfigRowsOver79(text), "");
    RunResult json = Check(board, {"--json"});
    EXPECT_EQ(json.exitStatus, 1);
    if (!mistake.unshown.empty()) {
      EXPECT_EQ(text.find(mistake.unshown), std::string::npos) << text;
      EXPECT_EQ(json.output.find(mistake.unshown), std::string::npos) << json.output;
    }
    EXPECT_EQ(JsonVerdict(json.output), std::to_string(mistake.error) + " false 1");
    EXPECT_EQ(Snapshot(board.dir.path()), before) << "the check changed the board";

    // The real run stops there too: no new bulletin.
    RunResult run = RunOrbendale(board.WorkDir());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(board.dir.Exists(board.bulletin), hadBulletin);
    EXPECT_EQ(ReadFileBytes(board.dir.PathOf(board.bulletin)), bulletinBefore);
  }
}

// DOS pads a name's base and extension with blanks, so line 3 "out\CALLS " names CALLS.BBS:
// a run makes CALLS.BBS where there is none and replaces the one there, never a second file
// "CALLS .BBS" beside it; the check warns of the blank and agrees with the run.
TEST(CheckWindowsEndToEnd, ABlankEndingLineThreeNamesTheBulletinDosNames) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "CALLS.BBS there" : "no bulletin yet");
    Board board;
    WriteConfig(board.dir, "", "out\\CALLS ");
    if (existing) board.dir.Write("out/CALLS.BBS", "old bulletin");
    const std::string target = board.dir.PathOf("out/CALLS.BBS");
    RunResult check = Check(board);
    const std::string text = Lines(check.output);
    EXPECT_EQ(check.exitStatus, 0) << text;
    EXPECT_NE(text.find("\n    a blank ends line 3: the bulletin's name is \"out\\CALLS "
                        ".BBS\", which DOS reads as C:\\"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\\OUT\\CALLS.BBS (" + Shown(target) + ")\n"), std::string::npos) << text;

    ASSERT_EQ(RunOrbendale(board.dir.path()).exitStatus, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(board.dir.PathOf("out")))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
    EXPECT_NE(ReadFileBytes(target).find("Average Calls Per User =  8.25\r\n"), std::string::npos);
  }
}

TEST(CheckWindowsEndToEnd, CommandLine) {
  TempDirectory dir;
  const std::string exe = WindowsPathOf(ORBENDALE_CHECK_EXE);
  RunResult help = RunCommand({exe, "--help"}, dir.path());
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: orbendale-check [OPTION]..."));
  RunResult version = RunCommand({exe, "--version"}, dir.path());
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(Lines(version.output), "orbendale-check " + std::string(ORBENDALE_VERSION) + "\n");
  for (std::vector<std::string> wrong :
       {std::vector<std::string>{"--bogus"}, {"extra"}, {"-C"}, {"-C", dir.PathOf("missing")}}) {
    wrong.insert(wrong.begin(), exe);
    RunResult run = RunCommand(wrong, dir.path());
    EXPECT_EQ(run.exitStatus, 2) << wrong[1];
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errors.starts_with("orbendale-check: ")) << run.errors;
  }
  // -C checks another directory, given as a Windows path: here, one without DORVEX.CFG.
  RunResult elsewhere = RunCommand({exe, "-C", Shown(dir.path())}, "C:/");
  EXPECT_EQ(elsewhere.exitStatus, 1);
  EXPECT_NE(Lines(elsewhere.output).find("there is no DORVEX.CFG in " + Shown(dir.path())),
            std::string::npos)
      << elsewhere.output;
}

}  // namespace
}  // namespace orbendale
