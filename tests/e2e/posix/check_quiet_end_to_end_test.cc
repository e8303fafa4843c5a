// orbendale-check --quiet, the nightly job's form: silent with status 0 on a board a run
// writes, and on a failed one the full check's verdict and advice lines alone, status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

// The lines of the check's full text that the quiet form keeps.
std::string VerdictLinesOf(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Verdict: ") || line.starts_with("To change: ")) kept += line + "\n";
  }
  return kept;
}

struct QuietCase {
  const char* name;
  void (*make)(const TempDirectory&);
  int status;
};

const QuietCase kCases[] = {
    {"a good board", [](const TempDirectory&) {}, 0},
    {"line ends LF alone",
     [](const TempDirectory& dir) { dir.Write("DORVEX.CFG", "Board\n\nCALLS\nend\n"); }, 1},
    {"no DORVEX.CFG", [](const TempDirectory& dir) { ::unlink(dir.PathOf("DORVEX.CFG").c_str()); },
     1},
    {"an empty user file", [](const TempDirectory& dir) { dir.Write("USERS.DAT", ""); }, 1},
};

TEST(CheckQuietEndToEnd, SaysOnlyTheVerdictAndOnlyOnABoardARunWritesNothingOn) {
  for (const QuietCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDirectory board;
    WriteWorkedExampleBoard(board);
    c.make(board);
    const std::vector<std::string> before = board.List();
    RunResult full = RunCommand({ORBENDALE_CHECK_EXE}, board.path());
    RunResult quiet = RunCommand({ORBENDALE_CHECK_EXE, "--quiet"}, board.path());
    EXPECT_EQ(quiet.exitStatus, c.status) << quiet.output << quiet.errors;
    EXPECT_EQ(quiet.exitStatus, full.exitStatus);
    EXPECT_EQ(quiet.errors, "");
    if (c.status == 0) {
      EXPECT_EQ(quiet.output, "");
    } else {
      EXPECT_TRUE(quiet.output.starts_with("Verdict: a run here stops at error ")) << quiet.output;
      EXPECT_NE(quiet.output.find("\nTo change: "), std::string::npos) << quiet.output;
      EXPECT_EQ(quiet.output, VerdictLinesOf(full.output));
    }
    EXPECT_EQ(board.List(), before) << "the check wrote to the board";
  }
}

TEST(CheckQuietEndToEnd, CommandLine) {
  TempDirectory board;
  WriteWorkedExampleBoard(board);
  RunResult shortForm = RunCommand({ORBENDALE_CHECK_EXE, "-q", "-C", board.path()}, "/");
  EXPECT_EQ(shortForm.exitStatus, 0) << shortForm.output << shortForm.errors;
  EXPECT_EQ(shortForm.output, "");
  for (const char* other : {"--json", "--show"}) {
    RunResult both = RunCommand({ORBENDALE_CHECK_EXE, "--quiet", other}, board.path());
    EXPECT_EQ(both.exitStatus, 2) << other;
    EXPECT_EQ(both.output, "");
    EXPECT_NE(both.errors.find("--quiet"), std::string::npos) << both.errors;
  }
  // A directory that cannot be entered is no silent night: status 2 and a reason.
  RunResult missing = RunCommand({ORBENDALE_CHECK_EXE, "--quiet", "-C", board.PathOf("gone")}, "/");
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_TRUE(missing.errors.starts_with("orbendale-check: ")) << missing.errors;
  RunResult help = RunCommand({ORBENDALE_CHECK_EXE, "--help"}, board.path());
  EXPECT_NE(help.output.find("-q, --quiet"), std::string::npos) << help.output;
}

// A failed night's verdict that cannot be written is not a silent one.
TEST(CheckQuietEndToEnd, AVerdictThatCannotBeWrittenEndsWithStatusTwo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "there is no /dev/full here";
  TempDirectory board;
  WriteWorkedExampleBoard(board);
  board.Write("USERS.DAT", "");
  RunResult run = RunCommand(
      {"/bin/sh", "-c", "exec \"$0\" --quiet > /dev/full", ORBENDALE_CHECK_EXE}, board.path());
  EXPECT_EQ(run.exitStatus, 2) << run.errors;
  EXPECT_NE(run.errors.find("cannot write the output"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace orbendale
