#include <gtest/gtest.h>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

TEST(RunReportEndToEnd, WithoutConfigurationShowsOnlyTheBanner) {
  TempDirectory dir;
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_TRUE(dir.List().empty());
}

TEST(RunReportEndToEnd, ShortConfigurationEndsBeforeTheUserFile) {
  const std::string configs[] = {
      "a\r\nb\r\nc\r\n",
      "a\nb\nc\nd\n",
      std::string("a\r\nb\r\n\x1A"
                  "c\r\nd\r\n"),
  };
  for (const std::string& config : configs) {
    TempDirectory dir;
    dir.Write("DORVEX.CFG", config);
    RunResult run = RunOrbendale(dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"DORVEX.CFG"});
  }
}

TEST(RunReportEndToEnd, ConfigurationThatIsADirectoryEndsSilently) {
  TempDirectory dir;
  dir.MakeDirectory("DORVEX.CFG");
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
}

// The whole program: the configuration found under another case, the user file made in the
// directory that its DOS name finds, spelled as in the configuration.
TEST(RunReportEndToEnd, TheRunFindsItsFilesByTheirDosNames) {
  TempDirectory dir;
  dir.MakeDirectory("BoardFiles/Data");
  dir.Write("dorvex.cfg", "Board\r\nboardfil.es\\data/Sys\r\nCALLS\r\nend\r\n");
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"BoardFiles", "BoardFiles/Data",
                                                  "BoardFiles/Data/SysUSERS.DAT", "dorvex.cfg"}));
}

// --help and --version alone answer and touch nothing: no user file is made, no bulletin
// written, in a board directory where a run would do both. Any other command line runs the
// job, as an event script that passes arguments expects.
TEST(RunReportEndToEnd, HelpAndVersionAloneTouchNoFileAnyOtherCommandLineRunsTheJob) {
  struct Case {
    std::vector<std::string> arguments;
    std::string outputStart;  // empty: the job runs
  };
  const Case cases[] = {
      {{"--help"}, "Usage: orbendale\n"},
      {{"--version"}, "orbendale " ORBENDALE_VERSION "\n"},
      {{"x"}, ""},
      {{"--help", "x"}, ""},
      {{"--version", "--help"}, ""},
      {{"-h"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    TempDirectory dir;
    WriteConfig(dir, "", "CALLS");
    std::vector<std::string> command{ORBENDALE_EXE};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    RunResult run = RunCommand(command, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errors, "");
    if (c.outputStart.empty()) {
      // The job: the user file made empty, then error 6 at the average, no bulletin.
      EXPECT_EQ(run.output, kBanner);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT"}));
      continue;
    }
    EXPECT_EQ(run.output.substr(0, c.outputStart.size()), c.outputStart);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"DORVEX.CFG"});
  }
  // With its user file, a run given an argument writes the bulletin a run without one does.
  TempDirectory board;
  WriteWorkedExampleBoard(board);
  EXPECT_EQ(RunOrbendale(board.path()).exitStatus, 0);
  const std::string bulletin = board.Read("CALLS.BBS");
  board.Write("CALLS.BBS", "old");
  EXPECT_EQ(RunCommand({ORBENDALE_EXE, "x"}, board.path()).exitStatus, 0);
  EXPECT_EQ(board.Read("CALLS.BBS"), bulletin);
}

// The sample's generator writes a file only where it is given a name: an option is never one.
TEST(RunReportEndToEnd, TheSampleGeneratorAnswersHelpAndTakesNoOptionForAFile) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"--help"}, 0, {}},
      {{"-x"}, 2, {}},
      {{}, 2, {}},
      {{"USERS.DAT", "3"}, 0, {"USERS.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    TempDirectory dir;
    std::vector<std::string> command{ORBENDALE_SAMPLE_USERS_EXE};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    RunResult run = RunCommand(command, dir.path());
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(dir.List(), c.files);
    const std::string& usage = c.exitStatus == 0 ? run.output : run.errors;
    if (c.files.empty()) {
      EXPECT_EQ(usage.rfind("Usage: orbendale-sample-users FILE", 0), 0u);
    }
  }
}

// The usage names what a sysop looks at next.
TEST(RunReportEndToEnd, HelpSaysWhereTheSettingsComeFromAndWhereToLook) {
  TempDirectory dir;
  RunResult run = RunCommand({ORBENDALE_EXE, "--help"}, dir.path());
  for (const char* words :
       {"DORVEX.CFG", "current", "exit status 0", "orbendale-check", "man orbendale"}) {
    EXPECT_NE(run.output.find(words), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace orbendale
