// The shipped service unit's confinement, end to end: the run it starts still replaces the
// bulletin atomically, every system call of the run and of the check after it is one the
// unit's filter allows, and the check fails the service on a night without a bulletin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

const std::string kUnit = std::string(ORBENDALE_BUILD_DIR) + "/systemd/orbendale@.service";

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A board with an old bulletin.
struct Board {
  Board() {
    WriteWorkedExampleBoard(dir);
    dir.Write("CALLS.BBS", "old bulletin");
  }
  TempDirectory dir;
};

// The bulletin a run writes on such a board, unconfined.
std::string FreshBulletin() {
  Board twin;
  RunOrbendale(twin.dir.path());
  return twin.dir.Read("CALLS.BBS");
}

// No network, a read-only root with only the board's directory writable, no capabilities and
// no new privileges, as the unit starts the program; in a user namespace when not root.
std::vector<std::string> Confined(const std::string& board,
                                  const std::vector<std::string>& program) {
  std::vector<std::string> command = {"unshare", "--net", "--mount", "--propagation=private"};
  if (::geteuid() != 0) command.push_back("--map-root-user");
  const std::string script =
      "set -e; mount --bind \"$0\" \"$0\"; mount -o remount,bind,ro /; "
      "if [ -w /usr ]; then exit 90; fi; "  // the root must be read-only from here on
      "cd \"$0\"; exec setpriv --no-new-privs --bounding-set=-all --inh-caps=-all \"$@\"";
  command.insert(command.end(), {"/bin/sh", "-c", script, board});
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

// Whether a process can be confined so here.
bool CanConfine(const std::string& board) {
  return FindOnPath({"unshare"}) && FindOnPath({"setpriv"}) &&
         RunCommand(Confined(board, {"/bin/true"}), board).exitStatus == 0;
}

TEST(ServiceUnitEndToEnd, AConfinedRunStillReplacesTheBulletinAtomically) {
  if (!FindOnPath({"unshare"}) || !FindOnPath({"setpriv"})) {
    GTEST_SKIP() << "unshare or setpriv is not installed (Debian package: util-linux)";
  }
  const std::string fresh = FreshBulletin();
  Board board;
  RunResult probe = RunCommand(Confined(board.dir.path(), {"/bin/true"}), board.dir.path());
  if (probe.exitStatus != 0) {
    GTEST_SKIP() << "cannot confine a process here (no network, read-only root): " << probe.errors;
  }
  const ino_t old = InodeOf(board.dir.PathOf("CALLS.BBS"));
  RunResult run = RunCommand(Confined(board.dir.path(), {ORBENDALE_EXE}), board.dir.path());
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(board.dir.Read("CALLS.BBS"), fresh);
  EXPECT_NE(InodeOf(board.dir.PathOf("CALLS.BBS")), old) << "written in place, not replaced";
  EXPECT_EQ(board.dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The value of the unit's one line with the key ("ExecStart="), as written.
std::string UnitValue(const std::string& key) {
  std::istringstream lines(ReadFileBytes(kUnit));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key)) values.push_back(line.substr(key.size()));
  }
  EXPECT_EQ(values.size(), 1u) << key << " in " << kUnit;
  return values.empty() ? std::string() : values[0];
}

// The directory of the program a command line of the unit names.
std::string ProgramDirectory(const std::string& value) {
  const std::string program = Words(value).empty() ? std::string() : Words(value)[0];
  return program.substr(0, program.find_last_of('/') + 1);
}

// The command of the unit's line as systemd runs it in the board's directory: the program the
// unit names (in the directory of the run's own) is this build's, its arguments as written.
std::vector<std::string> UnitCommand(const std::string& key) {
  std::vector<std::string> command = Words(UnitValue(key));
  if (command.empty()) return command;
  EXPECT_EQ(ProgramDirectory(UnitValue(key)), ProgramDirectory(UnitValue("ExecStart=")));
  const std::string program = command[0].substr(command[0].find_last_of('/') + 1);
  command[0] = program == "orbendale-check" ? ORBENDALE_CHECK_EXE
               : program == "orbendale"     ? ORBENDALE_EXE
                                            : command[0];
  return command;
}

// After the run, the unit's own check fails the service on a night whose run wrote nothing and
// puts the reason in its journal (its output); a night with a bulletin passes silently.
TEST(ServiceUnitEndToEnd, TheServiceFailsWithTheCheckReasonOnANightWithoutABulletin) {
  const std::vector<std::string> run = UnitCommand("ExecStart=");
  const std::vector<std::string> after = UnitCommand("ExecStartPost=");
  ASSERT_EQ(run, std::vector<std::string>{ORBENDALE_EXE});
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], ORBENDALE_CHECK_EXE);
  struct Night {
    const char* name;
    const char* config;
    bool written;
  };
  const Night nights[] = {
      {"a good board", "Board\r\n\r\nCALLS\r\nend\r\n", true},
      {"line ends LF alone", "Board\n\nCALLS\nend\n", false},
  };
  for (const Night& night : nights) {
    SCOPED_TRACE(night.name);
    Board board;
    board.dir.Write("DORVEX.CFG", night.config);
    // Confined as the unit confines them, where this machine can.
    const bool confined = CanConfine(board.dir.path());
    auto started = [&](const std::vector<std::string>& command) {
      return confined ? Confined(board.dir.path(), command) : command;
    };
    ASSERT_EQ(RunCommand(started(run), board.dir.path()).exitStatus, 0);
    EXPECT_EQ(board.dir.Read("CALLS.BBS") != "old bulletin", night.written);
    RunResult check = RunCommand(started(after), board.dir.path());
    if (night.written) {
      EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
      EXPECT_EQ(check.output + check.errors, "");
    } else {
      EXPECT_NE(check.exitStatus, 0);
      EXPECT_TRUE(check.output.starts_with("Verdict: a run here stops at error 62 "))
          << check.output;
      EXPECT_NE(check.output.find("\nTo change: "), std::string::npos) << check.output;
    }
  }
}

// The system calls of a group, as systemd-analyze lists them, groups within it expanded.
std::set<std::string> Group(const std::string& group) {
  RunResult listed = RunCommand({"systemd-analyze", "syscall-filter", group}, "/");
  std::set<std::string> calls;
  std::istringstream lines(listed.output);
  std::string line;
  std::getline(lines, line);  // the group's own name
  while (std::getline(lines, line)) {
    std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0][0] == '@') {
      calls.merge(Group(words[0]));
    } else {
      calls.insert(words[0]);
    }
  }
  return calls;
}

// What the unit's SystemCallFilter= lines allow, in order: the first allow list sets the
// calls, a later "~" list takes its calls away, a later allow list adds them again.
std::set<std::string> UnitAllows() {
  std::istringstream lines(ReadFileBytes(kUnit));
  std::set<std::string> allowed;
  const std::string key = "SystemCallFilter=";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    const bool deny = !value.empty() && value[0] == '~';
    for (const std::string& name : Words(deny ? value.substr(1) : value)) {
      std::set<std::string> calls = name[0] == '@' ? Group(name) : std::set<std::string>{name};
      for (const std::string& call : calls) {
        if (deny) {
          allowed.erase(call);
        } else {
          allowed.insert(call);
        }
      }
    }
  }
  return allowed;
}

// The names of the system calls in an strace log.
std::set<std::string> CallsIn(const std::string& log) {
  std::set<std::string> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    std::size_t start = line.find_last_of(' ', open);
    start = start == std::string::npos ? 0 : start + 1;
    if (open > start) calls.insert(line.substr(start, open - start));
  }
  return calls;
}

TEST(ServiceUnitEndToEnd, EverySystemCallOfARunIsOneTheUnitAllows) {
#if defined(ORBENDALE_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own system calls are not the shipped program's, and "
                  "LeakSanitizer does not run under strace";
#elif defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user strace sees the emulator's system calls, not the program's";
#endif
  if (!FindOnPath({"strace"}) || !FindOnPath({"systemd-analyze"})) {
    GTEST_SKIP() << "strace or systemd-analyze is not installed (Debian packages: strace, "
                    "systemd)";
  }
  const std::set<std::string> allowed = UnitAllows();
  ASSERT_TRUE(allowed.contains("fchown")) << "the replacement gives the old owner with fchown";
  struct Shape {
    const char* name;
    void (*make)(const TempDirectory&);
  };
  const Shape shapes[] = {
      {"replaced atomically", [](const TempDirectory&) {}},
      {"written in place (a hard link)",
       [](const TempDirectory& dir) {
         ASSERT_EQ(::link(dir.PathOf("CALLS.BBS").c_str(), dir.PathOf("OTHER").c_str()), 0);
       }},
      {"user file created",
       [](const TempDirectory& dir) { ::unlink(dir.PathOf("USERS.DAT").c_str()); }},
      {"read-only bulletin",
       [](const TempDirectory& dir) { ::chmod(dir.PathOf("CALLS.BBS").c_str(), 0444); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Board board;
    shape.make(board.dir);
    // The run, then the check after it, each as the unit starts it.
    for (const std::string key : {"ExecStart=", "ExecStartPost="}) {
      SCOPED_TRACE(key);
      TempDirectory logs;
      std::vector<std::string> command = {"strace", "-f", "-qq", "-o", logs.PathOf("trace")};
      for (const std::string& word : UnitCommand(key)) command.push_back(word);
      RunResult run = RunCommand(command, board.dir.path());
      ASSERT_GE(run.exitStatus, 0) << run.errors;
      std::set<std::string> used = CallsIn(logs.Read("trace"));
      ASSERT_TRUE(used.contains("openat")) << "no trace was written";
      for (const std::string& call : used) {
        EXPECT_TRUE(allowed.contains(call)) << call << " is outside the unit's SystemCallFilter";
      }
    }
  }
}

}  // namespace
}  // namespace orbendale
