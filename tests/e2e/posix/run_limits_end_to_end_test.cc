// The real program under what can stop a nightly job before it starts its work: a
// configuration that never ends, closed standard handles, a tight limit of the address space.
// The run ends at once with status 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

TEST(RunLimitsEndToEnd, ConfigurationThatNeverEndsEndsTheRunAtOnce) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO without writer" : "a link to /dev/zero");
    TempDirectory dir;
    if (fifo) {
      ASSERT_EQ(::mkfifo(dir.PathOf("DORVEX.CFG").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", dir.PathOf("DORVEX.CFG").c_str()), 0);
    }
    RunResult run = RunCommand({ORBENDALE_EXE}, dir.path(), {}, 1s);
    EXPECT_EQ(run.exitStatus, 0) << "hung or failed";
    EXPECT_EQ(run.output, kBanner);
  }
}

TEST(RunLimitsEndToEnd, ClosedStandardHandlesAreNotGivenToFiles) {
  const std::string fresh = ReferenceBulletin();
  TempDirectory dir;
  WriteConfig(dir, "", "CALLS");
  const std::string config = dir.Read("DORVEX.CFG");
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  RunResult run =
      RunCommand({"/bin/sh", "-c", "exec \"$0\" <&- >&- 2>&-", ORBENDALE_EXE}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.Read("DORVEX.CFG"), config);
  EXPECT_EQ(dir.Read("USERS.DAT"), UserFileBytes({5, 7, 9, 1200}));
  EXPECT_EQ(dir.Read("CALLS.BBS"), fresh);
}

// Neither a sanitized program nor one under qemu-user (whose limit is the emulator's) runs
// under such a limit.
#if !defined(ORBENDALE_SANITIZED) && !defined(ORBENDALE_EMULATOR)
// A limit of the address space, in KiB, for the program and its arguments.
RunResult RunUnderLimit(int kib, const std::vector<std::string>& arguments,
                        const std::string& directory) {
  std::vector<std::string> command{
      "/bin/sh", "-c", "ulimit -c 0 && ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh",
      ORBENDALE_EXE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, directory);
}

// The lowest limit, to 4 KiB, at which the program starts at all: the loader maps it and the
// C library and the C++ runtime start, and --version, which does nothing more, prints.
int StartFloorKib(const std::string& directory) {
  int low = 1024, high = 16 * 1024;  // fails at low, starts at high
  while (high - low > 4) {
    int middle = (low + high) / 2 / 4 * 4;
    RunResult run = RunUnderLimit(middle, {"--version"}, directory);
    (run.exitStatus == 0 && run.output == "orbendale " ORBENDALE_VERSION "\n" ? high : low) =
        middle;
  }
  return high;
}
#endif

// Every limit of the address space at which the program starts, up to 16 MiB: the run ends
// with status 0 and leaves the old bulletin or the new one, and nothing else. Just above the
// start's floor the heap cannot grow at all, and a little higher it has no room for the
// tally's block; every 4 KiB of that stretch is tried, and 3,840 KiB besides.
TEST(RunLimitsEndToEnd, TightMemoryLimitsEndTheRunWithStatusZero) {
#if defined(ORBENDALE_SANITIZED)
  GTEST_SKIP() << "a sanitized program cannot run under a limit of its address space";
#elif defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user the limit of the address space is the emulator's";
#else
  const std::string fresh = ReferenceBulletin();
  TempDirectory probe;
  const int floor = StartFloorKib(probe.path());
  ASSERT_LT(floor, 16 * 1024);
  std::vector<int> limits;
  for (int kib = floor; kib < floor + 1024; kib += 4) limits.push_back(kib);
  for (int kib = floor + 1024; kib <= 16 * 1024; kib += 256) limits.push_back(kib);
  if (floor <= 3840) limits.push_back(3840);
  int wrote = 0;
  for (int kib : limits) {
    SCOPED_TRACE(std::to_string(kib) + " KiB, the start's floor " + std::to_string(floor));
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    dir.Write("CALLS.BBS", "old bulletin");
    RunResult run = RunUnderLimit(kib, {}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    std::string bulletin = dir.Read("CALLS.BBS");
    EXPECT_TRUE(bulletin == "old bulletin" || bulletin == fresh);
    wrote += bulletin == fresh;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  }
  EXPECT_GT(wrote, 0);
  EXPECT_TRUE(probe.List().empty());
#endif
}

}  // namespace
}  // namespace orbendale
