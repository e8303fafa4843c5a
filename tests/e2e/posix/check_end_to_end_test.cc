// orbendale-check on real boards: a good board, and one board for each kind of mistake. The
// check must name the error a real run stops at, and change nothing on the disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "report/run_report.h"
#include "support/check_mistakes.h"
#include "support/disk_snapshot.h"
#include "support/end_to_end.h"
#include "support/json_value.h"
#include "support/other_user.h"
#include "support/protected_links.h"
#include "support/real_run.h"
#include "support/recording_terminal.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// Holds a write lock on the whole file from another process, as a board program would.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      char byte = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(release_[0], &byte, 1);
      ::_exit(0);
    }
    char byte = 0;
    locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() {
    if (child_ > 0) {
      (void)!::write(release_[1], "x", 1);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(release_[0]);
    ::close(release_[1]);
  }
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

struct Board : CheckBoard {
  Board() : CheckBoard("/") {}
  bool unprivileged = false;  // the check and the run as nobody
};

std::vector<std::string> AsUser(const Board& board, std::vector<std::string> command) {
  if (!board.unprivileged) return command;
  command.insert(command.begin(),
                 {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return command;
}

RunResult Check(const Board& board, std::vector<std::string> options = {}) {
  std::vector<std::string> command{ORBENDALE_CHECK_EXE};
  command.insert(command.end(), options.begin(), options.end());
  return RunCommand(AsUser(board, command), board.WorkDir());
}

// The verdict of the JSON output as Python reads it: "error writes exitStatus", or nothing
// without Python.
std::optional<std::string> JsonVerdict(const std::string& json) {
  std::optional<std::string> python = FindOnPath({"python3"});
  if (!python) return std::nullopt;
  TempDirectory scratch;
  scratch.Write("check.json", json);
  RunResult parsed =
      RunCommand({*python, "-c",
                  "import json, sys\n"
                  "d = json.load(open(sys.argv[1]))\n"
                  "v = d['verdict']\n"
                  "print(v['error'], v['writes'], d['exitStatus'], v['text'] != '')\n",
                  scratch.PathOf("check.json")},
                 scratch.path());
  return parsed.exitStatus == 0 ? parsed.output : "python3 failed: " + parsed.errors;
}

using BoardMistake = Mistake<Board>;

// A socket bound at the path and closed: any account can leave one so.
void MakeSocket(const std::string& path) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(s);
}

const std::vector<BoardMistake> kMistakes = MistakesOf<Board>(
    "/",
    {
        {"working directory without a DOS form",
         [](Board& b) {
           b.dir.MakeDirectory("bbs-2.0.d");
           b.dir.Write("bbs-2.0.d/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
           b.dir.Write("bbs-2.0.d/USERS.DAT", UserFileBytes({5}));
           b.workDir = "bbs-2.0.d";
           b.bulletin = "bbs-2.0.d/CALLS.BBS";
         },
         68, "(\"bbs-2.0.d\" is not one)"},
        {"locked user file", [](Board&) {}, 70, "another program holds a lock on the user file"},
        {"read-only bulletin",
         [](Board& b) {
           b.dir.Write("out/CALLS.BBS", "old bulletin");
           ::chmod(b.dir.PathOf("out/CALLS.BBS").c_str(), 0444);
         },
         75, "is read-only"},
        {"a socket in the bulletin's place",
         [](Board& b) { MakeSocket(b.dir.PathOf("out/CALLS.BBS")); }, 68,
         "is a socket, which no file can be written into", "while opening the bulletin",
         "exists: a socket with "},
        {"LF line ends", [](Board& b) { b.dir.Write("DORVEX.CFG", "Board\n\nout/CALLS\nend\n"); },
         62, "end every line with CR LF by running sed -i 's/$/\\r/' DORVEX.CFG in "},
        {"bulletin directory the user may not write",
         [](Board& b) {
           b.unprivileged = true;
           ::chmod(b.dir.path().c_str(), 0755);
           ::chmod(b.dir.PathOf("DORVEX.CFG").c_str(), 0644);
           ::chmod(b.dir.PathOf("USERS.DAT").c_str(), 0644);
         },
         75, "may not make files in"},
    });

TEST(CheckEndToEnd, GoodBoardWritesAndTheFactsMatchTheRealRun) {
  Board board;
  const auto [check, json] = CheckShowAndJson(board, Check, Snapshot);
  ASSERT_EQ(check.exitStatus, 0) << check.output << check.errors;
  EXPECT_EQ(json.exitStatus, 0);
  const std::string target = board.dir.PathOf("out/CALLS.BBS");
  EXPECT_NE(check.output.find("Verdict: a run here writes C:\\"), std::string::npos);
  EXPECT_NE(check.output.find("\\OUT\\CALLS.BBS (" + target + ")\n"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("4096 bytes: 4 whole record(s), no partial record"),
            std::string::npos);
  EXPECT_NE(check.output.find("Statistics: 4 records, 33 calls in all, 8.25 calls per user"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("a run replaces it atomically"), std::string::npos);
  EXPECT_EQ(check.output.find("To change:"), std::string::npos);
  if (auto verdict = JsonVerdict(json.output)) {
    EXPECT_EQ(*verdict, "0 True 0 True\n");
  }

  ASSERT_EQ(RunOrbendale(board.dir.path()).exitStatus, 0);
  const std::string bulletin = ReadFileBytes(target);
  ASSERT_FALSE(bulletin.empty());
  EXPECT_NE(bulletin.find("Average Calls Per User =  8.25\r\n"), std::string::npos);
  EXPECT_NE(json.output.find("\"size\":" + std::to_string(bulletin.size())), std::string::npos);
  // The bulletin the check shows is the one the run writes, drawn by the viewer's renderer.
  RunResult view = RunCommand({ORBENDALE_VIEW_EXE, target}, board.dir.path());
  ASSERT_EQ(view.exitStatus, 0);
  EXPECT_TRUE(check.output.ends_with(view.output)) << check.output;
}

// The check names the error, says what to change, and leaves every byte and time of the board
// as it was; a real run in the same board stops too, writing no bulletin.
void ExpectCheckAndRunStop(const BoardMistake& mistake) {
  SCOPED_TRACE(mistake.name);
  {
    Board board;
    mistake.make(board);
    std::optional<LockHolder> lock;
    if (std::string(mistake.name) == "locked user file") {
      lock.emplace(board.dir.PathOf("USERS.DAT"));
      ASSERT_TRUE(lock->locked());
    }
    const std::string bulletinBefore = ReadFileBytes(board.dir.PathOf(board.bulletin));
    const bool hadBulletin = board.dir.Exists(board.bulletin);
    auto before = Snapshot(board.dir.path());

    RunResult check = Check(board);
    EXPECT_EQ(check.exitStatus, 1) << check.output << check.errors;
    const std::string number = "stops at error " + std::to_string(mistake.error) + " \"";
    EXPECT_NE(check.output.find(number), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("To change: "), std::string::npos) << check.output;
    EXPECT_NE(check.output.find(mistake.advice), std::string::npos) << check.output;
    EXPECT_NE(check.output.find(mistake.step), std::string::npos) << check.output;
    EXPECT_NE(check.output.find(mistake.fact), std::string::npos) << check.output;
    EXPECT_EQ(ConfigRowsOver79(check.output), "");
    RunResult json = Check(board, {"--json"});
    EXPECT_EQ(json.exitStatus, 1);
    if (!mistake.unshown.empty()) {
      EXPECT_EQ(check.output.find(mistake.unshown), std::string::npos) << check.output;
      EXPECT_EQ(json.output.find(mistake.unshown), std::string::npos) << json.output;
    }
    if (auto verdict = JsonVerdict(json.output)) {
      EXPECT_EQ(*verdict, std::to_string(mistake.error) + " False 1 True\n") << json.output;
    }
    EXPECT_EQ(Snapshot(board.dir.path()), before) << "the check changed the board";

    // The real run stops there too: no new bulletin.
    RunResult run = RunCommand(AsUser(board, {ORBENDALE_EXE}), board.WorkDir());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(board.dir.Exists(board.bulletin), hadBulletin);
    EXPECT_EQ(ReadFileBytes(board.dir.PathOf(board.bulletin)), bulletinBefore);
  }
}

bool AsNobody(const BoardMistake& mistake) {
  Board probe;
  mistake.make(probe);
  return probe.unprivileged;
}

TEST(CheckEndToEnd, EachMistakeNamesTheErrorTheRunStopsAtAndChangesNothing) {
  for (const BoardMistake& mistake : kMistakes) {
    if (!AsNobody(mistake)) ExpectCheckAndRunStop(mistake);
  }
}

TEST(CheckEndToEnd, MistakesOfAnUnprivilegedUser) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run the check as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  for (const BoardMistake& mistake : kMistakes) {
    if (AsNobody(mistake)) ExpectCheckAndRunStop(mistake);
  }
}

TEST(CheckEndToEnd, MissingUserFileIsOneARunCreatesButTheCheckDoesNot) {
  Board board;
  std::remove(board.dir.PathOf("USERS.DAT").c_str());
  RunResult check = Check(board);
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_NE(check.output.find("missing: a run creates it, empty (this check does not)"),
            std::string::npos)
      << check.output;
  EXPECT_FALSE(board.dir.Exists("USERS.DAT"));
  ASSERT_EQ(RunOrbendale(board.dir.path()).exitStatus, 0);
  EXPECT_EQ(board.dir.Read("USERS.DAT"), "");
}

TEST(CheckEndToEnd, ConfigurationBytesAreShownSafely) {
  Board board;
  board.dir.Write("DORVEX.CFG", std::string("Bo\x1B[2Jard\xB3\r\n\r\nout/CALLS\r\nend\tx\r\n"));
  RunResult check = Check(board);
  EXPECT_EQ(check.exitStatus, 0);
  EXPECT_NE(check.output.find("line 1: \"Bo\\x1B[2Jard\\xB3\"  (not used)"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("line 4: \"end\\tx\""), std::string::npos);
  EXPECT_EQ(check.output.find('\x1B'), std::string::npos);
  // A typed \x1B is not shown as the ESC byte is.
  board.dir.Write("DORVEX.CFG", "Bo\\x1Bard\r\n\r\nout/CALLS\r\nend\r\n");
  check = Check(board);
  EXPECT_NE(check.output.find("line 1: \"Bo\\\\x1Bard\""), std::string::npos) << check.output;
}

// What stands at the bulletin's name is named by its real type.
TEST(CheckEndToEnd, TheBulletinsKindIsItsRealType) {
  struct Case {
    const char* kind;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"regular file", [](const std::string& path) { WriteFileBytes(path, "old"); }},
      {"FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0666); }},
      {"character device", [](const std::string& path) { ::symlink("/dev/null", path.c_str()); }},
      {"socket", MakeSocket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Board board;
    c.make(board.dir.PathOf(board.bulletin));
    RunResult check = Check(board, {"--json"});
    auto json = ParseJson(check.output);
    ASSERT_TRUE(json) << check.output << check.errors;
    EXPECT_EQ((*json)["bulletin"]["kind"].text, c.kind) << check.output;
    EXPECT_NE(Check(board).output.find(std::string("exists: a ") + c.kind + " with "),
              std::string::npos);
  }
}

TEST(CheckEndToEnd, CommandLine) {
  TempDirectory dir;
  RunResult help = RunCommand({ORBENDALE_CHECK_EXE, "--help"}, dir.path());
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: orbendale-check [OPTION]..."));
  RunResult version = RunCommand({ORBENDALE_CHECK_EXE, "--version"}, dir.path());
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "orbendale-check " + std::string(ORBENDALE_VERSION) + "\n");
  for (std::vector<std::string> wrong :
       {std::vector<std::string>{"--bogus"}, {"extra"}, {"-C"}, {"-C", dir.PathOf("missing")}}) {
    wrong.insert(wrong.begin(), ORBENDALE_CHECK_EXE);
    RunResult run = RunCommand(wrong, dir.path());
    EXPECT_EQ(run.exitStatus, 2) << wrong[1];
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errors.starts_with("orbendale-check: ")) << run.errors;
  }
  // What the command line names is shown as safe text too.
  RunResult hostile = RunCommand({ORBENDALE_CHECK_EXE, "-C",
                                  dir.PathOf("\x1B]0;title\x07\x9B"
                                             "2J")},
                                 dir.path());
  EXPECT_EQ(hostile.exitStatus, 2);
  EXPECT_NE(hostile.errors.find("\\x1B]0;title\\x07\\x9B2J: No such file"), std::string::npos)
      << hostile.errors;
  RunResult option = RunCommand({ORBENDALE_CHECK_EXE, "--\x1B[2J"}, dir.path());
  EXPECT_EQ(option.exitStatus, 2);
  EXPECT_EQ(option.errors.find('\x1B'), std::string::npos) << option.errors;
  // A directory this user may not enter: the check names its owner to run as.
  if (IsRoot() && ::access("/usr/bin/setpriv", X_OK) == 0) {
    TempDirectory top;
    ::chmod(top.path().c_str(), 0755);
    top.MakeDirectory("bbs");
    ::chown(top.PathOf("bbs").c_str(), 65534, 65534);
    ::chmod(top.PathOf("bbs").c_str(), 0700);
    const passwd* owner = ::getpwuid(65534);
    ASSERT_NE(owner, nullptr) << "no account has uid 65534";
    RunResult denied = RunCommand({"/usr/bin/setpriv", "--reuid=1", "--regid=1", "--clear-groups",
                                   ORBENDALE_CHECK_EXE, "-C", top.PathOf("bbs")},
                                  top.path());
    EXPECT_EQ(denied.exitStatus, 2);
    EXPECT_NE(denied.errors.find(std::string("Permission denied; run the check as the "
                                             "directory's owner ") +
                                 owner->pw_name + " (as root: runuser -u " + owner->pw_name +
                                 " -- orbendale-check -C " + top.PathOf("bbs") + ")\n"),
              std::string::npos)
        << denied.errors;
  }
  // -C checks another directory: here, one without DORVEX.CFG.
  RunResult elsewhere = RunCommand({ORBENDALE_CHECK_EXE, "-C", dir.path()}, "/");
  EXPECT_EQ(elsewhere.exitStatus, 1);
  EXPECT_NE(elsewhere.output.find("there is no DORVEX.CFG in " + dir.path()), std::string::npos);
}

// DOS pads a name's base and extension with blanks, so line 3 "out/CALLS " names CALLS.BBS:
// a run makes CALLS.BBS where there is none and replaces the one there, never a second file
// "CALLS .BBS" beside it; the check warns of the blank and agrees with the run.
TEST(CheckEndToEnd, ABlankEndingLineThreeNamesTheBulletinDosNames) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "CALLS.BBS there" : "no bulletin yet");
    Board board;
    WriteConfig(board.dir, "", "out/CALLS ");
    if (existing) board.dir.Write("out/CALLS.BBS", "old bulletin");
    const std::string target = board.dir.PathOf("out/CALLS.BBS");
    RunResult check = Check(board);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    EXPECT_NE(check.output.find("\n    a blank ends line 3: the bulletin's name is \"out/CALLS "
                                ".BBS\", which DOS reads as C:\\"),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("\\OUT\\CALLS.BBS (" + target + ")\n"), std::string::npos)
        << check.output;

    ASSERT_EQ(RunOrbendale(board.dir.path()).exitStatus, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.dir.PathOf("out"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
    EXPECT_NE(ReadFileBytes(target).find("Average Calls Per User =  8.25\r\n"), std::string::npos);
  }
}

int RealRunError(const Board& board) { return RealRunErrorIn(board.WorkDir(), board.unprivileged); }

// The bytes of a regular file (links followed); nothing for a FIFO, a device or no file,
// which are never opened here.
std::optional<std::string> RegularBytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ReadFileBytes(path);
}

// A board whose files the user nobody may read.
void OpenToNobody(Board& b) {
  b.unprivileged = true;
  ::chmod(b.dir.path().c_str(), 0755);
  ::chmod(b.dir.PathOf("DORVEX.CFG").c_str(), 0644);
  ::chmod(b.dir.PathOf("USERS.DAT").c_str(), 0644);
}

struct Shape {
  const char* name;
  std::function<void(Board&)> make;
  int error;           // the number both stop at; 0 when both write the bulletin
  const char* advice;  // words of what to change, when they stop
  bool needsRoot = false;
};

const Shape kShapes[] = {
    {"FIFO bulletin with no reader",
     [](Board& b) { ::mkfifo(b.dir.PathOf("out/CALLS.BBS").c_str(), 0666); }, 68,
     "is a FIFO or a device that cannot take it now"},
    {"link to /dev/null",
     [](Board& b) { ::symlink("/dev/null", b.dir.PathOf(b.bulletin).c_str()); }, 0, ""},
    {"read-only bulletin",
     [](Board& b) {
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chmod(b.dir.PathOf("out/CALLS.BBS").c_str(), 0444);
     },
     75, "is read-only"},
    {"hard-linked bulletin",
     [](Board& b) {
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::link(b.dir.PathOf("out/CALLS.BBS").c_str(), b.dir.PathOf("out/OTHER").c_str());
     },
     0, ""},
    {"missing directory",
     [](Board& b) {
       WriteConfig(b.dir, "", "nodir/CALLS");
       b.bulletin = "nodir/CALLS.BBS";
     },
     76, "NODIR ("},
    {"another user's entry in a sticky directory",
     [](Board& b) {
       ::chmod(b.dir.PathOf("out").c_str(), 01777);
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chown(b.dir.PathOf("out/CALLS.BBS").c_str(), 65534, 65534);
     },
     75, "the kernel keeps everyone from opening another user's file", true},
    {"another user's entry, spelled otherwise, in a sticky directory",
     [](Board& b) {
       ::chmod(b.dir.PathOf("out").c_str(), 01777);
       b.dir.Write("out/calls.bbs", "old bulletin");
       ::chown(b.dir.PathOf("out/calls.bbs").c_str(), 65534, 65534);
     },
     0, "", true},
    {"another user's entry in a world-writable directory without the sticky bit",
     [](Board& b) {
       ::chmod(b.dir.PathOf("out").c_str(), 0777);
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chown(b.dir.PathOf("out/CALLS.BBS").c_str(), 65534, 65534);
     },
     0, "", true},
    // The kernel's protected_regular at 1 leaves such a file open to root; the run does not.
    {"another user's entry in a sticky directory writable by its group only",
     [](Board& b) {
       ::chmod(b.dir.PathOf("out").c_str(), 01770);
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chown(b.dir.PathOf("out/CALLS.BBS").c_str(), 65534, 65534);
     },
     75, "the kernel keeps everyone from opening another user's file", true},
    {"bulletin of another owner with write bits (0644)",
     [](Board& b) {
       OpenToNobody(b);
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chmod(b.dir.PathOf("out/CALLS.BBS").c_str(), 0644);
     },
     75, "this user may not write the bulletin", true},
    {"another owner's bulletin in a directory the runner may write",
     [](Board& b) {
       OpenToNobody(b);
       ::chmod(b.dir.PathOf("out").c_str(), 0777);
       b.dir.Write("out/CALLS.BBS", "old bulletin");
       ::chmod(b.dir.PathOf("out/CALLS.BBS").c_str(), 0644);
     },
     75, "this user may not write the bulletin", true},
    // Only root makes device nodes; one without a driver refuses every open.
    {"device node without a driver",
     [](Board& b) {
       ::mknod(b.dir.PathOf("out/CALLS.BBS").c_str(), S_IFCHR | 0666, ::makedev(240, 7));
     },
     68, "is a FIFO or a device that cannot take it now", true},
    {"bulletin directory writable but not searchable by the runner",
     [](Board& b) {
       OpenToNobody(b);
       ::chmod(b.dir.PathOf("out").c_str(), 0776);
     },
     75, "write and search permission there", true},
};

// The check's verdict and error number are the real run's, and the run's outcome on a twin
// board is the one the verdict names: a written bulletin, or the old one left as it was.
void ExpectCheckAgreesWithTheRun(const Shape& shape) {
  SCOPED_TRACE(shape.name);
  Board board;
  shape.make(board);
  RunResult check = Check(board, {"--json"});
  auto json = ParseJson(check.output);
  ASSERT_TRUE(json) << check.output << check.errors;
  const JsonValue& verdict = (*json)["verdict"];
  EXPECT_EQ(verdict["writes"].boolean, shape.error == 0) << check.output;
  EXPECT_EQ(verdict["error"].number, shape.error) << check.output;
  EXPECT_EQ(check.exitStatus, shape.error == 0 ? 0 : 1);
  EXPECT_NE(verdict["advice"].text.find(shape.advice), std::string::npos) << check.output;
  EXPECT_EQ(RealRunError(board), shape.error);

  Board twin;
  shape.make(twin);
  const std::string bulletin = twin.dir.PathOf(twin.bulletin);
  std::optional<std::string> before = RegularBytes(bulletin);
  RunResult run = RunCommand(AsUser(twin, {ORBENDALE_EXE}), twin.WorkDir());
  EXPECT_EQ(run.exitStatus, 0);
  std::optional<std::string> after = RegularBytes(bulletin);
  if (shape.error != 0) {
    EXPECT_EQ(after, before) << "a run that stops changed the bulletin";
  } else if (before) {
    EXPECT_NE(after, before) << "a run that writes left the old bulletin";
  }
}

TEST(CheckEndToEnd, TheCheckAndARealRunAgreeOnEveryBoardShape) {
  for (const Shape& shape : kShapes) {
    if (!shape.needsRoot) ExpectCheckAgreesWithTheRun(shape);
  }
}

// With the kernel's rules for shared directories on, as Debian has them: another user's
// bulletin in a sticky directory is refused to a creating open, even for root.
TEST(CheckEndToEnd, TheCheckAndARealRunAgreeOnBoardsOfOtherUsers) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give files to another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  if (const std::string missing = ProtectedLinksMissing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  for (const Shape& shape : kShapes) {
    if (shape.needsRoot) ExpectCheckAgreesWithTheRun(shape);
  }
}

// A run that stops writes no bulletin: the old one is never shown as the run's.
TEST(CheckEndToEnd, AFailingBoardWithAnOldBulletinShowsNone) {
  Board board;
  board.dir.Write("out/CALLS.BBS", "old bulletin");
  ::chmod(board.dir.PathOf("out/CALLS.BBS").c_str(), 0444);
  RunResult show = Check(board, {"--show"});
  EXPECT_EQ(show.exitStatus, 1);
  EXPECT_NE(show.output.find("The bulletin: none, the run stops before writing it."),
            std::string::npos)
      << show.output;
  EXPECT_EQ(show.output.find("old bulletin"), std::string::npos) << show.output;
  auto json = ParseJson(Check(board, {"--json"}).output);
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["bulletin"]["route"].text, "none");
  EXPECT_EQ((*json)["bulletin"]["size"].number, 0);
  EXPECT_FALSE((*json)["verdict"]["writes"].boolean);
}

// Swaps two entries of a directory (renameat2 RENAME_EXCHANGE) without pause, in a process
// of its own, until it is ended; it dies with the test.
class SwappingLoop {
 public:
  SwappingLoop(const std::string& directory, const std::string& first, const std::string& second) {
    child_ = ::fork();
    if (child_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
      for (;;) ::renameat2(dir, first.c_str(), dir, second.c_str(), RENAME_EXCHANGE);
    }
  }
  ~SwappingLoop() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  SwappingLoop(const SwappingLoop&) = delete;
  SwappingLoop& operator=(const SwappingLoop&) = delete;

 private:
  pid_t child_ = -1;
};

// The check never waits on what it meets: with the user file swapped with a FIFO all the
// while, every run ends within its bound with a verdict, and the board keeps both entries.
TEST(CheckEndToEnd, AUserFileSwappedWithAFifoNeverHoldsTheCheck) {
  Board board;
  ASSERT_EQ(::mkfifo(board.dir.PathOf("SWAP").c_str(), 0666), 0);
  {
    SwappingLoop swapping(board.dir.path(), "USERS.DAT", "SWAP");
    for (int run = 0; run < 50; ++run) {
      SCOPED_TRACE(run);
      RunResult check = RunCommand({ORBENDALE_CHECK_EXE, run % 2 == 0 ? "--json" : "--show"},
                                   board.WorkDir(), {}, std::chrono::seconds(20));
      ASSERT_TRUE(check.exitStatus == 0 || check.exitStatus == 1)
          << check.exitStatus << check.output << check.errors;
      EXPECT_NE(check.output.find(run % 2 == 0 ? "\"verdict\":" : "Verdict: "), std::string::npos);
    }
  }
  EXPECT_EQ(board.dir.List(), (std::vector<std::string>{"DORVEX.CFG", "SWAP", "USERS.DAT", "out"}));
  // The FIFO as the user file, held still: it is told, and holds no record.
  struct stat users {};
  ASSERT_EQ(::lstat(board.dir.PathOf("USERS.DAT").c_str(), &users), 0);
  if (!S_ISFIFO(users.st_mode)) {
    ASSERT_EQ(::renameat2(AT_FDCWD, board.dir.PathOf("USERS.DAT").c_str(), AT_FDCWD,
                          board.dir.PathOf("SWAP").c_str(), RENAME_EXCHANGE),
              0);
  }
  RunResult check = Check(board);
  EXPECT_NE(check.output.find("  a FIFO, not a plain file\n  0 bytes: 0 whole record(s)"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("stops at error 6 "), std::string::npos) << check.output;
}

// A FIFO bulletin is never opened for writing by the check: it tells what a run does
// without a reader (the verdict) and with one. With a reader there, the check puts nothing
// into the FIFO, and the run writes the bulletin into it.
TEST(CheckEndToEnd, AFifoBulletinIsToldWithAReaderAndWithout) {
  Board board;
  ASSERT_EQ(::mkfifo(board.dir.PathOf("out/CALLS.BBS").c_str(), 0666), 0);
  const int reader = ::open(board.dir.PathOf("out/CALLS.BBS").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult check = Check(board);
  EXPECT_EQ(check.exitStatus, 1) << check.output;
  EXPECT_NE(check.output.find("with a reader, a run writes it in place"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("no bulletin is written (with nobody reading the FIFO "),
            std::string::npos)
      << check.output;
  auto json = ParseJson(Check(board, {"--json"}).output);
  ASSERT_TRUE(json);
  EXPECT_TRUE((*json)["bulletin"]["fifo"].boolean);
  EXPECT_EQ((*json)["bulletin"]["withReaderRoute"].text, "in place");
  char bytes[8192];
  EXPECT_LE(::read(reader, bytes, sizeof bytes), 0) << "the check wrote into the FIFO";

  EXPECT_EQ(RealRunError(board), 0);
  const ssize_t n = ::read(reader, bytes, sizeof bytes);
  ::close(reader);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(bytes, static_cast<std::size_t>(n)).find("Average Calls Per User"),
            std::string::npos);
}

// A board of the account bbs (uid 65534), as root's cron job meets it: the board's directory
// and files are that account's, beside a directory only root may enter.
struct AttackBoard {
  static constexpr std::uint32_t kAttacker = 65534;
  AttackBoard() {
    // The account reaches its board as on a real host: every directory above it searchable.
    ::chmod(top.path().c_str(), 0755);
    top.MakeDirectory("bbs");
    top.MakeDirectory("bbs/out");
    top.MakeDirectory("root");
    ::chmod(top.PathOf("root").c_str(), 0700);
    top.Write("root/TARGET", "root's own file\r\nsecond line of root's file\r\n");
    top.Write("root/KEY", std::string(2048, 'k'));
    ::chmod(top.PathOf("root/KEY").c_str(), 0600);
    WriteConfigIn("out/CALLS");
    top.Write("bbs/USERS.DAT", UserFileBytes({5, 7, 9, 12}));
    for (const char* name : {"bbs", "bbs/out", "bbs/DORVEX.CFG", "bbs/USERS.DAT"}) Give(name);
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0) {
      terminalPath = ::ptsname(terminal);
    }
  }
  ~AttackBoard() {
    if (terminal >= 0) ::close(terminal);
  }
  AttackBoard(const AttackBoard&) = delete;
  AttackBoard& operator=(const AttackBoard&) = delete;
  // What reached root's terminal.
  std::string TerminalBytes() const {
    char bytes[4096];
    ssize_t n = terminal >= 0 ? ::read(terminal, bytes, sizeof bytes) : 0;
    return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
  }
  void WriteConfigIn(const std::string& line3, const std::string& line2 = "") {
    top.Write("bbs/DORVEX.CFG", "Board\r\n" + line2 + "\r\n" + line3 + "\r\nend\r\n");
  }
  // Makes the entry the attacker's, a link itself and not what it leads to.
  void Give(const std::string& name) const {
    ::lchown(top.PathOf(name).c_str(), kAttacker, kAttacker);
  }
  void Link(const std::string& target, const std::string& name, bool attackers = true) const {
    ::symlink(target.c_str(), top.PathOf(name).c_str());
    if (attackers) Give(name);
  }
  std::string Board() const { return top.PathOf("bbs"); }
  std::string Root() const { return top.PathOf("root"); }
  TempDirectory top;
  int terminal = -1;  // a terminal of root's
  std::string terminalPath;
};

struct Attack {
  const char* name;
  std::function<void(AttackBoard&)> make;
  int error;            // what the check and the run stop at; 0 when both write
  const char* written;  // when they write: the file written, below the top directory, or a
                        // device by its absolute path
  const char* stopsAt;  // when refused: the step
  // When the walk's own rule refuses: its words, with {top} for the top directory. Empty when
  // the kernel refuses the account what it may not do.
  const char* refusal = "";
  // The run is the attacker's: the walk refuses DORVEX.CFG before that is decided.
  bool asAttacker = true;
  // The key is a second name in the attacker's own directory: its size is what `ls -l`
  // shows the attacker anyway.
  bool keySizeSeen = false;
};

// Root's run and check in the attacker's board act as the attacker, so the attacker's links
// are the runner's own: the kernel, not the link rule, refuses what they lead to.
const Attack kAttacks[] = {
    {"the attacker's link to root's file",
     [](AttackBoard& b) { b.Link(b.Root() + "/TARGET", "bbs/out/CALLS.BBS"); }, 75, "",
     "opening the bulletin"},
    {"the attacker's dangling link into root's directory",
     [](AttackBoard& b) { b.Link(b.Root() + "/NEW", "bbs/out/CALLS.BBS"); }, 75, "",
     "opening the bulletin"},
    {"the attacker's link in a world-writable directory of root",
     [](AttackBoard& b) {
       ::lchown(b.top.PathOf("bbs/out").c_str(), 0, 0);
       ::chmod(b.top.PathOf("bbs/out").c_str(), 0777);
       b.Link(b.Root() + "/TARGET", "bbs/out/CALLS.BBS");
     },
     75, "", "opening the bulletin"},
    {"the attacker's link in its own directory of a sticky shared directory",
     [](AttackBoard& b) {
       ::lchown(b.top.PathOf("bbs/out").c_str(), 0, 0);
       ::chmod(b.top.PathOf("bbs/out").c_str(), 01777);
       b.top.MakeDirectory("bbs/out/sub");
       b.Give("bbs/out/sub");
       b.Link(b.Root() + "/TARGET", "bbs/out/sub/CALLS.BBS");
       b.WriteConfigIn("out/sub/CALLS");
     },
     75, "", "opening the bulletin"},
    // Anybody may write /dev/null: the attacker's run does, and nothing else.
    {"the attacker's link to a device",
     [](AttackBoard& b) { b.Link("/dev/null", "bbs/out/CALLS.BBS"); }, 0, "/dev/null", ""},
    {"the attacker's link to root's terminal",
     [](AttackBoard& b) { b.Link(b.terminalPath, "bbs/out/CALLS.BBS"); }, 75, "",
     "opening the bulletin"},
    {"the user file as the attacker's link to root's key",
     [](AttackBoard& b) {
       ::rename(b.top.PathOf("bbs/USERS.DAT").c_str(), b.top.PathOf("bbs/OLD.DAT").c_str());
       b.Link(b.Root() + "/KEY", "bbs/USERS.DAT");
     },
     75, "", "opening the user file"},
    // A hard link of root's file, as a board without protected_hardlinks allows.
    {"the user file as a second name of root's key",
     [](AttackBoard& b) {
       ::unlink(b.top.PathOf("bbs/USERS.DAT").c_str());
       ::link(b.top.PathOf("root/KEY").c_str(), b.top.PathOf("bbs/USERS.DAT").c_str());
     },
     75, "", "opening the user file", "", true, true},
    {"line 2 through the attacker's link to root's directory",
     [](AttackBoard& b) {
       b.Link(b.Root(), "bbs/lnk");
       b.WriteConfigIn("out/CALLS", "lnk/");
     },
     75, "", "opening the user file"},
    // Followed with root's rights, before the run knows whose it is: the link rule refuses.
    {"DORVEX.CFG as the attacker's link to root's file",
     [](AttackBoard& b) {
       ::unlink(b.top.PathOf("bbs/DORVEX.CFG").c_str());
       b.Link(b.Root() + "/TARGET", "bbs/DORVEX.CFG");
     },
     75, "", "opening DORVEX.CFG",
     "the link `{top}/bbs/DORVEX.CFG` is owned by uid 65534 and leads to a file of root", false},
    // The sysop's own link is followed, but by the attacker's run, which may not enter root's
    // directory.
    {"root's link to root's file",
     [](AttackBoard& b) { b.Link(b.Root() + "/TARGET", "bbs/out/CALLS.BBS", false); }, 75, "",
     "opening the bulletin"},
    {"the attacker's link to its own directory's file",
     [](AttackBoard& b) {
       b.top.Write("bbs/REAL.BBS", "old");
       b.Give("bbs/REAL.BBS");
       b.Link("../REAL.BBS", "bbs/out/CALLS.BBS");
     },
     0, "bbs/REAL.BBS", ""},
};

std::string Filled(std::string text, const std::string& top) {
  for (std::size_t at; (at = text.find("{top}")) != std::string::npos;) text.replace(at, 5, top);
  return text;
}

// As root in a board of another account: the check says that a run is the account's, what
// that run does, the file it writes or why it stops, and shows nothing of root's files; the
// run agrees, and writes only the file named, as the account.
TEST(CheckEndToEnd, TheCheckNamesWhatARunDoesInABoardOfAnotherAccount) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give the board to another account";
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.name);
    AttackBoard board;
    ASSERT_FALSE(board.terminalPath.empty()) << "no terminal to be had";
    attack.make(board);
    const auto rootBefore = Snapshot(board.Root());
    RunResult check = RunCommand({ORBENDALE_CHECK_EXE, "--json"}, board.Board());
    RunResult text = RunCommand({ORBENDALE_CHECK_EXE}, board.Board());
    auto json = ParseJson(check.output);
    ASSERT_TRUE(json) << check.output << check.errors;
    const JsonValue& verdict = (*json)["verdict"];
    EXPECT_EQ(verdict["error"].number, attack.error) << check.output;
    EXPECT_EQ(check.exitStatus, attack.error == 0 ? 0 : 1);
    const std::string acting =
        "DORVEX.CFG and this directory belong to nobody: a run as root here runs as nobody\n";
    EXPECT_EQ(text.output.starts_with(acting), attack.asAttacker) << text.output;
    EXPECT_EQ((*json)["runsAs"]["user"].number, attack.asAttacker ? AttackBoard::kAttacker : 0)
        << check.output;
    for (const std::string& shown : {check.output, text.output}) {
      EXPECT_EQ(shown.find("root's"), std::string::npos) << "shows root's file: " << shown;
      EXPECT_EQ(shown.find("kkkk"), std::string::npos) << shown;
      if (!attack.keySizeSeen) {
        EXPECT_EQ(shown.find("2048"), std::string::npos) << shown;
      }
    }
    EXPECT_EQ(Snapshot(board.Root()), rootBefore) << "the check changed root's directory";
    const std::string written =
        attack.written[0] == '/' ? attack.written : board.top.PathOf(attack.written);
    if (attack.error != 0) {
      EXPECT_EQ(verdict["stepName"].text, attack.stopsAt) << check.output;
      const std::string words = Filled(attack.refusal, board.top.path());
      EXPECT_EQ(verdict["refused"]["text"].text, words) << check.output;
      if (!words.empty()) {
        EXPECT_NE(text.output.find("To change: " + words), std::string::npos) << text.output;
      }
    } else {
      EXPECT_EQ(verdict["writesHostPath"].text, written) << check.output;
      EXPECT_NE(text.output.find(" (" + written + ")\n"), std::string::npos) << text.output;
    }

    // The run, on the same board: the same error, and only the file named changes.
    const auto boardBefore = Snapshot(board.Board());
    EXPECT_EQ(RealRunErrorIn(board.Board()), attack.error);
    EXPECT_EQ(board.TerminalBytes(), "") << "the check or the run wrote to root's terminal";
    EXPECT_EQ(Snapshot(board.Root()), rootBefore) << "the run changed root's directory";
    if (attack.error != 0) {
      EXPECT_EQ(Snapshot(board.Board()), boardBefore) << "the run changed the board";
    } else {
      struct stat bulletin {};
      ASSERT_EQ(::stat(written.c_str(), &bulletin), 0);
      if (S_ISREG(bulletin.st_mode)) {
        EXPECT_NE(ReadFileBytes(written).find("Average Calls Per User"), std::string::npos);
        EXPECT_EQ(bulletin.st_uid, AttackBoard::kAttacker) << "the bulletin is the account's";
      }
      struct stat link {};
      ASSERT_EQ(::lstat(board.top.PathOf("bbs/out/CALLS.BBS").c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
    }
  }
}

// A verdict that cannot be written is neither "writes" (0) nor "stops" (1).
TEST(CheckEndToEnd, AnOutputThatCannotBeWrittenEndsWithStatusTwo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "there is no /dev/full here";
  for (bool good : {true, false}) {
    SCOPED_TRACE(good ? "good board" : "failing board");
    Board board;
    if (!good) std::remove(board.dir.PathOf("DORVEX.CFG").c_str());
    for (const char* option : {"", "--json", "--help", "--version"}) {
      RunResult run =
          RunCommand({"/bin/sh", "-c", "exec \"$0\" $1 > /dev/full", ORBENDALE_CHECK_EXE, option},
                     board.WorkDir());
      EXPECT_EQ(run.exitStatus, 2) << option;
      EXPECT_NE(run.errors.find("orbendale-check: cannot write the output"), std::string::npos)
          << run.errors;
    }
  }
}

}  // namespace
}  // namespace orbendale
