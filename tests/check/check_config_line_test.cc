// The check names the step of DORVEX.CFG the run stopped at as the run numbers it: a failure
// while line 1 is read is "reading line 1", and no line counts as read.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "check/board_check.h"
#include "report/run_unit.h"
#include "support/fake_write_probe.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

TEST(CheckConfigLineTest, AFailureReadingTheFirstLineIsLineOne) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
  fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  fs.SetWorkingDirectory("/bbs");
  fs.Inject({FsOp::ReadAt, "/bbs/DORVEX.CFG", EIO});
  FakeWriteProbe probe;
  const CheckResult result = CheckBoard(fs, probe);
  ASSERT_FALSE(result.verdict.writes);
  EXPECT_EQ(result.verdict.where.unit, kConfigFirstLineStep.unit);
  EXPECT_EQ(result.verdict.where.position, kConfigFirstLineStep.position);
  EXPECT_EQ(result.verdict.step, "reading line 1 of DORVEX.CFG");
  ASSERT_EQ(result.lines.size(), 4u);
  for (const ConfigLineFact& line : result.lines) EXPECT_FALSE(line.read) << line.number;
}

}  // namespace
}  // namespace orbendale
