// The sample generator's command line: help alone is help, help with more is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

TEST(SampleUsersCommandLine, HelpAloneHelpsAndHelpWithMoreArgumentsIsAUsageError) {
  const std::string usage = "Usage: orbendale-sample-users FILE";
  {
    TempDirectory dir;
    RunResult run = RunCommand({ORBENDALE_SAMPLE_USERS_EXE, "--help"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    // rfind with position 0 can match only at the very start, so 0 means the output begins with
    // the usage; text after it is left free.
    EXPECT_EQ(run.output.rfind(usage, 0), 0u);
    EXPECT_EQ(run.errors, "");
  }
  // The second tail, USERS.DAT 3, makes a file and exits with 0 when --help does not precede it.
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{"USERS.DAT"}, std::vector<std::string>{"USERS.DAT", "3"}}) {
    SCOPED_TRACE(more.size());
    TempDirectory dir;
    std::vector<std::string> command{ORBENDALE_SAMPLE_USERS_EXE, "--help"};
    command.insert(command.end(), more.begin(), more.end());
    RunResult run = RunCommand(command, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind(usage, 0), 0u);
    // The directory starts empty, so an empty list shows that USERS.DAT was not created before the
    // arguments were refused.
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace orbendale
