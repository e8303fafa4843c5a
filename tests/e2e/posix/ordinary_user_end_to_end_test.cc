// The real program run by an ordinary user: through a directory it may search but not read,
// and along root's links into a directory of a third user. As root the tests act as other
// accounts; as an ordinary user they run as that user where they can.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/other_user.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

// The account a root test runs the program as; a third account beside it.
constexpr uid_t kRunner = kOtherUser;
constexpr uid_t kThird = kOtherUser - 1;

// The user the program runs as: the other account when the test is root, else the test's own.
uid_t RunnerId() { return IsRoot() ? kRunner : ::geteuid(); }

// The program in the board, as the runner; setpriv takes root's test to the other account.
RunResult RunAsRunner(const TempDirectory& board) {
  if (!IsRoot()) return RunOrbendale(board.path());
  return RunCommand({"/usr/bin/setpriv", "--reuid=" + std::to_string(kRunner),
                     "--regid=" + std::to_string(kRunner), "--clear-groups", ORBENDALE_EXE},
                    board.path());
}

// A board the runner owns, its bulletin named by the prefix.
void WriteRunnersBoard(const TempDirectory& board, const std::string& bulletinPrefix) {
  WriteConfig(board, "", bulletinPrefix);
  board.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  for (const std::string& path :
       {board.path(), board.PathOf("DORVEX.CFG"), board.PathOf("USERS.DAT")}) {
    if (IsRoot()) {
      ASSERT_EQ(::chown(path.c_str(), kRunner, kRunner), 0) << path;
    }
  }
  ASSERT_EQ(::chmod(board.path().c_str(), 0755), 0);
}

// A directory on the way that the runner may search but not list (mode 0111) is held for
// searching only, and the bulletin beyond it is written.
TEST(OrdinaryUserEndToEnd, ADirectoryItMaySearchButNotReadIsPassedThrough) {
  if (IsRoot() && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "setpriv is not installed, which takes root's test to another account";
  }
  const std::string fresh = ReferenceBulletin();
  TempDirectory board;
  WriteRunnersBoard(board, "MID\\OUT\\CALLS");
  board.MakeDirectory("MID");
  board.MakeDirectory("MID/OUT");
  for (const char* name : {"MID", "MID/OUT"}) {
    if (IsRoot()) {
      ASSERT_EQ(::chown(board.PathOf(name).c_str(), kRunner, kRunner), 0);
    }
  }
  ASSERT_EQ(::chmod(board.PathOf("MID/OUT").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(board.PathOf("MID").c_str(), 0111), 0);
  RunResult run = RunAsRunner(board);
  ASSERT_EQ(::chmod(board.PathOf("MID").c_str(), 0755), 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  ASSERT_TRUE(board.Exists("MID/OUT/CALLS.BBS"));
  EXPECT_EQ(board.Read("MID/OUT/CALLS.BBS"), fresh);
  struct stat st {};
  ASSERT_EQ(::stat(board.PathOf("MID/OUT/CALLS.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, RunnerId());
}

// Root's link is trusted whoever runs: an ordinary user's run follows it into a directory of
// a third user, to a file and to the directory itself.
TEST(OrdinaryUserEndToEnd, RootsLinkIntoAThirdUsersDirectoryIsFollowed) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to make root's link and act as two other users";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const std::string fresh = ReferenceBulletin();
  for (bool toDirectory : {false, true}) {
    SCOPED_TRACE(toDirectory ? "a link to the directory" : "a link to a file's place");
    TempDirectory board, third;
    ASSERT_EQ(::chown(third.path().c_str(), kThird, kThird), 0);
    ASSERT_EQ(::chmod(third.path().c_str(), 0777), 0);
    WriteRunnersBoard(board, toDirectory ? "OUT\\CALLS" : "CALLS");
    const std::string link = board.PathOf(toDirectory ? "OUT" : "CALLS.BBS");
    const std::string target = toDirectory ? third.path() : third.PathOf("CALLS.BBS");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);  // root's own
    RunResult run = RunAsRunner(board);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    ASSERT_TRUE(third.Exists("CALLS.BBS"));
    EXPECT_EQ(third.Read("CALLS.BBS"), fresh);
  }
}

}  // namespace
}  // namespace orbendale
