/*
 * Runs the program in fresh temporary directories and judges it by the screen text and the files
 * left behind, since the exit status is 0 both when a run stops early and when it reaches the user
 * file.
 */
#include <gtest/gtest.h>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

const std::string kBanner = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

TEST(RunReportEndToEnd, WithoutConfigurationShowsOnlyTheBanner) {
  TempDirectory dir;
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_TRUE(dir.List().empty());
}

TEST(RunReportEndToEnd, ShortConfigurationEndsBeforeTheUserFile) {
  // Each text falls short of four CR LF lines: three lines, four that end in LF alone, and two
  // before the 0x1A end mark. The last literal is split because \x1Ac would be read as one escape.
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
  // boardfil.es is BoardFiles cut into eight letters and a two-letter extension; Sys is no
  // directory but the start of the file name SysUSERS.DAT.
  dir.Write("dorvex.cfg", "Board\r\nboardfil.es\\data/Sys\r\nCALLS\r\nend\r\n");
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"BoardFiles", "BoardFiles/Data",
                                                  "BoardFiles/Data/SysUSERS.DAT", "dorvex.cfg"}));
}

}  // namespace
}  // namespace orbendale
