// A run stopped by a signal while its temporary file has a name removes that file itself, in
// the directory the bulletin lies in, wherever the configuration puts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/paused_run.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

TEST(SignalCleanupEndToEnd, AStoppingSignalRemovesTheTemporaryFileBesideABulletinElsewhere) {
  for (bool unnamedFiles : {true, false}) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(unnamedFiles ? "unnamed at first, " : "named from the start, ") +
                   strsignal(signal));
      TempDirectory dir;
      WriteConfig(dir, "", "OUT\\CALLS");
      dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
      dir.MakeDirectory("out");
      dir.Write("out/CALLS.BBS", "old bulletin");
      PausedRun run(dir.path(), unnamedFiles);
      const std::string temporary = run.WaitUntilHeld();
      ASSERT_TRUE(temporary.starts_with(".CALLS.BBS.")) << temporary;
      ASSERT_TRUE(dir.Exists("out/" + temporary));
      const int status = run.Stop(signal);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(dir.List(),
                (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT", "out", "out/CALLS.BBS"}));
      EXPECT_EQ(dir.Read("out/CALLS.BBS"), "old bulletin");
    }
  }
}

}  // namespace
}  // namespace orbendale
