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

}  // namespace
}  // namespace orbendale
