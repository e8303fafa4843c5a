// The real viewer run by root in the directory of the board's account (nobody), beside a
// root-only directory and a third account's private one: it shows and writes nothing of
// theirs through the account's links, and no FIFO or device holds it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/other_user.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

// A third account, neither root nor the board's.
constexpr uid_t kThirdUser = 65533;

const std::string kRootSecret = "ROOT-ONLY api_key=0123456789\r\n";
const std::string kThirdSecret = "THIRD'S BOARD modem password: hunter2\r\n";

#define REQUIRE_ROOT() \
  if (!IsRoot()) GTEST_SKIP() << "needs root to act beside other accounts' files"

// Runs the action in a process of the user's own (no groups but its own); whether it
// returned true there.
bool AsUser(uid_t user, const std::function<bool()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool done = ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
                      ::setresuid(user, user, user) == 0 && action();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct stat LinkStatus(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

RunResult View(const std::string& directory, std::vector<std::string> args) {
  args.insert(args.begin(), ORBENDALE_VIEW_EXE);
  // Bounded: a viewer that waited on a FIFO fails the test instead of holding it.
  return RunCommand(args, directory, {{"COLORTERM", std::nullopt}}, 20s);
}

// The account's board (its directory, mode 0755, its bulletin), root's private directory
// with a root-only file, and the third account's private board.
class ViewerBesideOtherAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsRoot()) return;
    bulletin_ = ReadFileBytes(FourRecordBulletinPath());
    ASSERT_EQ(::chmod(board_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(board_.path().c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_TRUE(AsUser(kOtherUser, [&] {
      WriteFileBytes(board_.PathOf("CALLS.BBS"), bulletin_);
      return ::access(board_.PathOf("CALLS.BBS").c_str(), R_OK) == 0;
    }));
    vault_.Write("SECRET.BBS", kRootSecret);
    ASSERT_EQ(::chmod(vault_.PathOf("SECRET.BBS").c_str(), 0600), 0);
    ASSERT_EQ(::chown(third_.path().c_str(), kThirdUser, kThirdUser), 0);
    ASSERT_TRUE(AsUser(kThirdUser, [&] {
      WriteFileBytes(third_.PathOf("CALLS.BBS"), kThirdSecret);
      return ::chmod(third_.PathOf("CALLS.BBS").c_str(), 0600) == 0;
    }));
  }

  // The account's own link in its directory, made by a process of its own.
  void AccountLink(const std::string& name, const std::string& target) {
    ::unlink(board_.PathOf(name).c_str());
    ASSERT_TRUE(AsUser(kOtherUser, [&] {
      return ::symlink(target.c_str(), board_.PathOf(name).c_str()) == 0;
    })) << name;
  }

  // What root's and the third account's directories hold, bytes and all.
  std::string OthersFiles() const {
    std::string seen;
    for (const TempDirectory* dir : {&vault_, &third_}) {
      for (const std::string& name : Names(dir->path())) {
        seen += dir->PathOf(name) + "=" + ReadFileBytes(dir->PathOf(name)) + "\n";
      }
    }
    return seen;
  }

  TempDirectory board_, vault_, third_;
  std::string bulletin_;
};

TEST_F(ViewerBesideOtherAccounts, TheAccountsLinksShowNothingItCouldNotRead) {
  REQUIRE_ROOT();
  const struct {
    std::string target;  // of the account's link CALLS.LNK
    std::string name;    // what the viewer is asked to show
  } cases[] = {
      {vault_.PathOf("SECRET.BBS"), "CALLS.LNK"},
      {third_.PathOf("CALLS.BBS"), "CALLS.LNK"},
      {"../" + vault_.path().substr(vault_.path().rfind('/') + 1) + "/SECRET.BBS", "CALLS.LNK"},
      {vault_.path(), "CALLS.LNK/SECRET.BBS"},
      {third_.path(), "CALLS.LNK/CALLS.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    AccountLink("CALLS.LNK", c.target);
    for (const char* mode : {"--strip", "--text", "--html"}) {
      const RunResult view = View(board_.path(), {mode, c.name});
      EXPECT_EQ(view.exitStatus, 1) << mode;
      EXPECT_EQ(view.output, "") << mode;
      EXPECT_NE(view.errors.find("orbendale-view: " + c.name + ": the link " +
                                 board_.PathOf("CALLS.LNK") + " of user 65534 leads"),
                std::string::npos)
          << view.errors;
      EXPECT_NE(view.errors.find(": not followed\n"), std::string::npos) << view.errors;
    }
  }
}

TEST_F(ViewerBesideOtherAccounts, LinksTheRuleAllowsAreShownAsBefore) {
  REQUIRE_ROOT();
  // The account's link to its own bulletin beside it; root's own link to its file.
  AccountLink("OWN.LNK", "CALLS.BBS");
  const RunResult own = View(board_.path(), {"--strip", "OWN.LNK"});
  EXPECT_EQ(own.exitStatus, 0) << own.errors;
  EXPECT_EQ(own.output, View(board_.path(), {"--strip", "CALLS.BBS"}).output);
  EXPECT_FALSE(own.output.empty());

  TempDirectory roots;
  ASSERT_EQ(::symlink(vault_.PathOf("SECRET.BBS").c_str(), roots.PathOf("MINE.LNK").c_str()), 0);
  const RunResult mine = View(roots.path(), {"--strip", "MINE.LNK"});
  EXPECT_EQ(mine.exitStatus, 0) << mine.errors;
  EXPECT_EQ(mine.output, kRootSecret);
}

TEST_F(ViewerBesideOtherAccounts, OutputReplacesTheAccountsLinkAndNeverWritesWhereItLeads) {
  REQUIRE_ROOT();
  const std::string before = OthersFiles();
  for (const std::string& target : {vault_.PathOf("CALLS.HTM"), vault_.PathOf("SECRET.BBS"),
                                    third_.PathOf("CALLS.BBS"), vault_.path()}) {
    SCOPED_TRACE(target);
    AccountLink("CALLS.HTM", target);
    const RunResult view = View(board_.path(), {"--html", "-o", "CALLS.HTM", "CALLS.BBS"});
    EXPECT_EQ(view.exitStatus, 0) << view.errors;
    EXPECT_EQ(view.output, "");
    // The link itself gave way to the page: a file of its own in the account's directory.
    const struct stat written = LinkStatus(board_.PathOf("CALLS.HTM"));
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_nlink, 1U);
    EXPECT_NE(board_.Read("CALLS.HTM").find("<html"), std::string::npos);
    EXPECT_EQ(OthersFiles(), before);
  }
  EXPECT_EQ(Names(board_.path()), (std::vector<std::string>{"CALLS.BBS", "CALLS.HTM"}));
}

TEST_F(ViewerBesideOtherAccounts, OutputIntoTheAccountsDirectoryLinkIsRefused) {
  REQUIRE_ROOT();
  const std::string before = OthersFiles();
  for (const std::string& target : {vault_.path(), third_.path()}) {
    SCOPED_TRACE(target);
    AccountLink("WEB", target);
    const RunResult view = View(board_.path(), {"--html", "-o", "WEB/CALLS.HTM", "CALLS.BBS"});
    EXPECT_EQ(view.exitStatus, 1);
    EXPECT_EQ(view.errors, "orbendale-view: WEB/CALLS.HTM: the link " + board_.PathOf("WEB") +
                               " of user 65534 leads to a directory of " +
                               (target == vault_.path() ? "root" : "user 65533") +
                               ": not followed\n");
    EXPECT_EQ(OthersFiles(), before);
  }
}

// Not root's alone: any user's viewer meets FIFOs and devices.
TEST(ViewerWaitsForNothing, FifosAndDevicesAreRefusedUnread) {
  TempDirectory dir;
  dir.Write("CALLS.BBS", ReadFileBytes(FourRecordBulletinPath()));
  ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.BBS").c_str(), 0666), 0);
  if (IsRoot()) {
    ASSERT_EQ(::chown(dir.PathOf("PIPE.BBS").c_str(), kOtherUser, kOtherUser), 0);
  }
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"PIPE.BBS"}, "PIPE.BBS: a FIFO (named pipe), not a file: not read"},
      {{"--strip", "/dev/zero"}, "/dev/zero: a device, not a file: not read"},
      {{"--text", "/dev/null"}, "/dev/null: a device, not a file: not read"},
      // A FIFO for the output, with no reader: refused at once, never waited on.
      {{"-o", "PIPE.BBS", "CALLS.BBS"}, "PIPE.BBS: No such device or address"},
  };
  for (const auto& c : cases) {
    const RunResult view = View(dir.path(), c.args);
    EXPECT_EQ(view.exitStatus, 1) << c.message;
    EXPECT_EQ(view.errors, "orbendale-view: " + c.message + "\n");
    EXPECT_EQ(view.output, "");
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"CALLS.BBS", "PIPE.BBS"}));
}

}  // namespace
}  // namespace orbendale
