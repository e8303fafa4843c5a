// orbendale-check.exe --quiet, for the nightly check task: silent with status 0 on a board a
// run writes, and on a failed one the verdict and what to change alone, status 1.
#include <gtest/gtest.h>

#include <string>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

TEST(CheckQuietWindowsEndToEnd, SaysOnlyTheVerdictAndOnlyOnABoardARunWritesNothingOn) {
  const std::string exe = WindowsPathOf(ORBENDALE_CHECK_EXE);
  TempDirectory board;
  WriteWorkedExampleBoard(board);
  RunResult good = RunCommand({exe, "--quiet"}, board.path());
  EXPECT_EQ(good.exitStatus, 0) << good.output << good.errors;
  EXPECT_EQ(good.output + good.errors, "");

  board.Write("DORVEX.CFG", "Board\n\nCALLS\nend\n");  // a Notepad that kept LF line ends
  RunResult failed = RunCommand({exe, "--quiet"}, board.path());
  EXPECT_EQ(failed.exitStatus, 1) << failed.errors;
  EXPECT_TRUE(failed.output.starts_with("Verdict: a run here stops at error 62 ")) << failed.output;
  const std::size_t advice = failed.output.find("\r\nTo change: ");
  ASSERT_NE(advice, std::string::npos) << failed.output;
  // The two lines alone, each ended as the console's lines are.
  EXPECT_EQ(failed.output.find("\r\n"), advice);
  EXPECT_EQ(failed.output.find("\r\n", advice + 2), failed.output.size() - 2) << failed.output;
  EXPECT_EQ(failed.errors, "");
  EXPECT_FALSE(board.Exists("CALLS.BBS"));
}

}  // namespace
}  // namespace orbendale
