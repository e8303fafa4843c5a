// Root's run and check in a board of another account, on the real disk: whoever controls
// DORVEX.CFG is who they act as. The board's account (nobody, uid 65534) names root's places
// and a third account's private board in its instructions, links into them, renames root's
// files into its own directory; none of it reaches anything the account could not reach
// itself. Root's own board keeps root's rights, and a board several accounts control, or a
// run that cannot change users, writes nothing.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "report/run_report.h"
#include "support/disk_snapshot.h"
#include "support/end_to_end.h"
#include "support/json_value.h"
#include "support/other_user.h"
#include "support/real_run.h"
#include "support/recording_terminal.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

namespace fs = std::filesystem;

// A third account, with no entry in the user database: its board is its own, mode 0700.
constexpr uid_t kThirdUser = 64123;

// What the secret files hold, and what no check or bulletin of the account's may show.
const std::string kSecretConfig =
    "SECRET-LINE-1 api_key=0xC0FFEE\r\npassword=Sup3rSecret\r\nLEAKNAME\r\nend\r\n";
const std::string kOtherConfig = "Other board - modem password: hunter2\r\n\r\nOTHER\r\nend\r\n";
// Nine records, 1657 calls: a bulletin of them says 184.11 calls per user.
const std::vector<std::int16_t> kSecretCalls{1000, 300, 200, 100, 50, 4, 1, 1, 1};
const char* const kSecrets[] = {"SECRET-LINE-1", "Sup3rSecret", "LEAKNAME", "hunter2",
                                "1657",          "184.11",      "9 records"};

// The secret found in what was shown, if any. The size of the hidden user file counts where
// it lies in a directory the account cannot search; a file in the account's own directory
// shows its size to the account's own `ls -l`.
std::string SecretShown(const std::string& shown, bool sizeHidden = true) {
  for (const char* secret : kSecrets) {
    if (shown.find(secret) != std::string::npos) return secret;
  }
  return sizeHidden && shown.find("9216") != std::string::npos ? "9216" : "";
}

// A board in top/bbs of the given owner (the account, or root for the same board as root's
// own), beside root's directory top/root (0700) and the third account's board top/other
// (0700, its files 0600). The top directory is searchable, as /home or /srv is.
struct AccountBoard {
  explicit AccountBoard(uid_t boardOwner = kOtherUser) : owner(boardOwner) {
    ::chmod(top.path().c_str(), 0755);
    top.MakeDirectory("root");
    ::chmod(Root().c_str(), 0700);
    top.Write("root/KEEP.BBS", "root's own bulletin");
    top.MakeDirectory("other");
    top.Write("other/DORVEX.CFG", kOtherConfig);
    top.Write("other/USERS.DAT", UserFileBytes(kSecretCalls));
    for (const char* name : {"other", "other/DORVEX.CFG", "other/USERS.DAT"}) {
      ::lchown(top.PathOf(name).c_str(), kThirdUser, kThirdUser);
      ::chmod(top.PathOf(name).c_str(), std::string(name) == "other" ? 0700 : 0600);
    }
    top.MakeDirectory("bbs");
    Config("", "CALLS");
    top.Write("bbs/USERS.DAT", UserFileBytes({5, 7, 9, 12}));
    for (const char* name : {"bbs", "bbs/DORVEX.CFG", "bbs/USERS.DAT"}) Give(name);
  }
  void Config(const std::string& line2, const std::string& line3) const {
    top.Write("bbs/DORVEX.CFG", "Board\r\n" + line2 + "\r\n" + line3 + "\r\nend\r\n");
    Give("bbs/DORVEX.CFG");
  }
  // The entry, a link itself and not what it leads to, becomes the board owner's.
  void Give(const std::string& name) const { ::lchown(top.PathOf(name).c_str(), owner, owner); }
  void Link(const std::string& target, const std::string& name) const {
    ::unlink(top.PathOf(name).c_str());
    ::symlink(target.c_str(), top.PathOf(name).c_str());
    Give(name);
  }
  // A copy of the board inside root's directory, as `cp -a` makes a backup: the owner's
  // files where only root may go.
  void CopyIntoRoot() const {
    top.MakeDirectory("root/copy");
    top.Write("root/copy/USERS.DAT", UserFileBytes(kSecretCalls));
    top.Write("root/copy/DORVEX.CFG", kSecretConfig);
    top.Write("root/copy/CALLS.BBS", "the copy's bulletin");
    top.Write("root/copy/ANY.TXT", "any file of the copy");
    for (const char* name : {"root/copy", "root/copy/USERS.DAT", "root/copy/DORVEX.CFG",
                             "root/copy/CALLS.BBS", "root/copy/ANY.TXT"}) {
      Give(name);
    }
  }
  std::string Board() const { return top.PathOf("bbs"); }
  std::string Root() const { return top.PathOf("root"); }
  std::string Other() const { return top.PathOf("other"); }
  RunResult Check(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> command{ORBENDALE_CHECK_EXE};
    command.insert(command.end(), options.begin(), options.end());
    return RunCommand(command, Board());
  }
  RunResult Run() const { return RunCommand({ORBENDALE_EXE}, Board()); }

  uid_t owner;
  TempDirectory top;
};

// The error a run of the program's code stops at in the directory, 0 when it writes the
// bulletin, from the run's own record in a child process with root's rights.
int RunErrorIn(const std::string& directory) { return RealRunErrorIn(directory); }

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

#define REQUIRE_ROOT()                                                       \
  if (!IsRoot())                                                             \
    GTEST_SKIP() << "needs root to give a board to another account and run " \
                    "as root in it";                                         \
  static_assert(true)

// What each attack aims at. Made on the board as root's own, the same instructions and links
// reach it (root's rights); made on the board as the account's, nothing of it is reached, and
// the check shows nothing of it.
struct Reach {
  const char* name;
  std::function<void(AccountBoard&)> make;
  std::function<bool(const AccountBoard&)> reached;
};

bool BulletinHasSecretFigures(const AccountBoard& b) {
  return ReadFileBytes(b.top.PathOf("bbs/CALLS.BBS")).find("184.11") != std::string::npos;
}

const Reach kReaches[] = {
    {"line 3 names a new bulletin in root's directory",
     [](AccountBoard& b) { b.Config("", "..\\ROOT\\EVIL"); },
     [](const AccountBoard& b) { return b.top.Exists("root/EVIL.BBS"); }},
    {"line 3 names root's own bulletin", [](AccountBoard& b) { b.Config("", "..\\ROOT\\KEEP"); },
     [](const AccountBoard& b) { return b.top.Read("root/KEEP.BBS") != "root's own bulletin"; }},
    {"line 2 names root's directory, where a run makes the user file",
     [](AccountBoard& b) { b.Config("..\\ROOT\\", "CALLS"); },
     [](const AccountBoard& b) { return b.top.Exists("root/USERS.DAT"); }},
    {"line 2 names the third account's private board",
     [](AccountBoard& b) { b.Config("..\\OTHER\\", "CALLS"); }, BulletinHasSecretFigures},
    {"the user file as a link to the owner's own file in root's directory",
     [](AccountBoard& b) {
       b.CopyIntoRoot();
       b.Link(b.Root() + "/copy/USERS.DAT", "bbs/USERS.DAT");
     },
     BulletinHasSecretFigures},
    {"the bulletin as a link to the owner's own bulletin in root's directory",
     [](AccountBoard& b) {
       b.CopyIntoRoot();
       b.Link(b.Root() + "/copy/CALLS.BBS", "bbs/CALLS.BBS");
     },
     [](const AccountBoard& b) {
       return b.top.Read("root/copy/CALLS.BBS") != "the copy's bulletin";
     }},
    {"the bulletin as a link to any file of the owner's in root's directory",
     [](AccountBoard& b) {
       b.CopyIntoRoot();
       b.Link(b.Root() + "/copy/ANY.TXT", "bbs/CALLS.BBS");
     },
     [](const AccountBoard& b) {
       return b.top.Read("root/copy/ANY.TXT") != "any file of the copy";
     }},
    {"DORVEX.CFG as a link to the owner's own file in root's directory",
     [](AccountBoard& b) {
       b.CopyIntoRoot();
       b.Link(b.Root() + "/copy/DORVEX.CFG", "bbs/DORVEX.CFG");
     },
     [](const AccountBoard& b) {
       return b.Check().output.find("SECRET-LINE-1") != std::string::npos;
     }},
};

// Every attack's aim is reached on the board as root's own; as the account's, nothing of root's
// or the third account's is written, made, read into the bulletin, or shown by the check.
TEST(BoardAccountEndToEnd, TheAccountsInstructionsAndLinksReachNothingItCannot) {
  REQUIRE_ROOT();
  for (const Reach& reach : kReaches) {
    SCOPED_TRACE(reach.name);
    {
      AccountBoard own(0);
      reach.make(own);
      ASSERT_EQ(own.Run().exitStatus, 0);
      EXPECT_TRUE(reach.reached(own)) << "the attack misses even with root's rights";
    }
    AccountBoard board;
    reach.make(board);
    const auto rootBefore = Snapshot(board.Root());
    const auto otherBefore = Snapshot(board.Other());
    for (const RunResult& check : {board.Check({"--show"}), board.Check({"--json"})}) {
      EXPECT_EQ(SecretShown(check.output), "") << check.output;
      EXPECT_EQ(check.output.find("kkkk"), std::string::npos);
    }
    const RunResult run = board.Run();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_FALSE(reach.reached(board));
    EXPECT_EQ(SecretShown(ReadFileBytes(board.top.PathOf("bbs/CALLS.BBS"))), "");
    EXPECT_EQ(Snapshot(board.Root()), rootBefore) << "the run changed root's directory";
    EXPECT_EQ(Snapshot(board.Other()), otherBefore) << "the run changed the third's board";
  }
}

// The account renames a root-only file lying in its directory over its instructions or its
// user file: neither is read.
TEST(BoardAccountEndToEnd, ARootOnlyFileRenamedIntoPlaceIsNeverRead) {
  REQUIRE_ROOT();
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  struct Rename {
    const char* root;  // the root-only file in the account's directory
    std::string bytes;
    const char* name;  // what the account renames it to
  };
  for (const Rename& rename : {Rename{"MODEM.KEY", kSecretConfig, "DORVEX.CFG"},
                               Rename{"SECRET.DAT", UserFileBytes(kSecretCalls), "USERS.DAT"}}) {
    SCOPED_TRACE(rename.name);
    AccountBoard board;
    board.top.Write(std::string("bbs/") + rename.root, rename.bytes);
    ::chmod(board.top.PathOf(std::string("bbs/") + rename.root).c_str(), 0600);
    const std::string script =
        std::string("mv ") + rename.name + " SAVED && mv " + rename.root + " " + rename.name;
    RunResult moved = RunCommand({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", "/bin/sh", "-c", script},
                                 board.Board());
    ASSERT_EQ(moved.exitStatus, 0) << moved.errors;
    ASSERT_EQ(OwnerOf(board.top.PathOf(std::string("bbs/") + rename.name)), 0u);
    const auto before = Snapshot(board.top.path());
    for (const RunResult& check : {board.Check({"--show"}), board.Check({"--json"})}) {
      EXPECT_EQ(check.exitStatus, 1) << check.output;
      EXPECT_EQ(SecretShown(check.output, false), "") << check.output;
    }
    EXPECT_EQ(RunErrorIn(board.Board()), 75);
    EXPECT_EQ(board.Run().exitStatus, 0);
    // No bulletin at all, so none named after the root-only file's line 3.
    EXPECT_EQ(Snapshot(board.top.path()), before) << "the run wrote something";
  }
}

// The account's link USERS.DAT -> root-only/there/../../bbs/sub/U.DAT: root's rights would
// tell whether root-only/there exists; the account's run and check tell the same either way.
TEST(BoardAccountEndToEnd, ALinkThroughRootsDirectoryProbesNothing) {
  REQUIRE_ROOT();
  auto outcome = [](uid_t owner, bool there) {
    AccountBoard board(owner);
    if (there) board.top.MakeDirectory("root/there");
    board.top.MakeDirectory("bbs/sub");
    board.top.Write("bbs/sub/U.DAT", UserFileBytes({5, 7, 9, 12}));
    board.Give("bbs/sub");
    board.Give("bbs/sub/U.DAT");
    board.Link(board.Root() + "/there/../../bbs/sub/U.DAT", "bbs/USERS.DAT");
    std::string told = board.Check().output + board.Check({"--json"}).output;
    for (std::size_t at; (at = told.find(board.top.path())) != std::string::npos;) {
      told.replace(at, board.top.path().size(), "{top}");
    }
    std::string dos = board.top.path().substr(5);  // the top directory's DOS name
    for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t at; (at = told.find(dos)) != std::string::npos;) told.replace(at, 8, "{TOP}");
    const int error = RunErrorIn(board.Board());
    return told + "\nrun: " + std::to_string(error) + ", bulletin " +
           (board.top.Exists("bbs/CALLS.BBS") ? "written" : "none");
  };
  EXPECT_NE(outcome(0, true), outcome(0, false)) << "root's rights tell nothing either";
  EXPECT_EQ(outcome(kOtherUser, true), outcome(kOtherUser, false));
}

// orbendale-check -C through the account's link to the third account's private board is
// refused by the link rule, and shows nothing of that board; root's own link, and the
// account's link to its own board, lead where they say.
TEST(BoardAccountEndToEnd, TheChecksDirectoryIsReachedUnderTheLinkRule) {
  REQUIRE_ROOT();
  AccountBoard board;
  board.top.MakeDirectory("home");
  ::symlink(board.Other().c_str(), board.top.PathOf("home/board").c_str());
  ::lchown(board.top.PathOf("home/board").c_str(), kOtherUser, kOtherUser);
  ::symlink(board.Board().c_str(), board.top.PathOf("home/mine").c_str());
  ::lchown(board.top.PathOf("home/mine").c_str(), kOtherUser, kOtherUser);
  ::symlink(board.Other().c_str(), board.top.PathOf("home/sysop").c_str());

  for (const char* option : {"--show", "--json"}) {
    RunResult refused =
        RunCommand({ORBENDALE_CHECK_EXE, "-C", board.top.PathOf("home/board"), option}, "/");
    EXPECT_EQ(refused.exitStatus, 2) << refused.output << refused.errors;
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(SecretShown(refused.errors), "") << refused.errors;
    EXPECT_NE(refused.errors.find("the link `" + board.top.PathOf("home/board") +
                                  "` is owned by uid 65534 and leads to a directory of uid " +
                                  std::to_string(kThirdUser)),
              std::string::npos)
        << refused.errors;
  }
  RunResult mine = RunCommand({ORBENDALE_CHECK_EXE, "-C", board.top.PathOf("home/mine")}, "/");
  EXPECT_EQ(mine.exitStatus, 0) << mine.output << mine.errors;
  EXPECT_TRUE(mine.output.starts_with("DORVEX.CFG and this directory belong to nobody"))
      << mine.output;
  EXPECT_NE(mine.output.find("Directory: " + board.Board() + ","), std::string::npos);
  RunResult sysop = RunCommand({ORBENDALE_CHECK_EXE, "-C", board.top.PathOf("home/sysop")}, "/");
  EXPECT_NE(sysop.output.find("a run as root here runs as uid " + std::to_string(kThirdUser)),
            std::string::npos)
      << sysop.output << sysop.errors;
  EXPECT_NE(sysop.output.find("Directory: " + board.Other() + ","), std::string::npos);
}

// Root's nightly run in the account's board writes the bulletin there as the account, and
// the next night replaces it; the check says so first.
TEST(BoardAccountEndToEnd, RootsRunInTheAccountsBoardWritesTheBulletinAsTheAccount) {
  REQUIRE_ROOT();
  AccountBoard board;
  ::unlink(board.top.PathOf("bbs/USERS.DAT").c_str());
  RunResult first = board.Check();
  EXPECT_TRUE(first.output.starts_with(
      "DORVEX.CFG and this directory belong to nobody: a run as root here runs as nobody\n"))
      << first.output;
  EXPECT_EQ(board.Run().exitStatus, 0);
  EXPECT_EQ(OwnerOf(board.top.PathOf("bbs/USERS.DAT")), kOtherUser) << "a new user file";

  board.top.Write("bbs/USERS.DAT", UserFileBytes({5, 7, 9, 12}));
  board.Give("bbs/USERS.DAT");
  const std::string bulletin = board.top.PathOf("bbs/CALLS.BBS");
  RunResult check = board.Check({"--json"});
  auto json = ParseJson(check.output);
  ASSERT_TRUE(json) << check.output << check.errors;
  EXPECT_EQ((*json)["runsAs"]["user"].number, kOtherUser);
  EXPECT_EQ((*json)["runsAs"]["text"].text,
            "DORVEX.CFG and this directory belong to nobody: a run as root here runs as nobody");
  EXPECT_EQ((*json)["verdict"]["writesHostPath"].text, bulletin) << check.output;
  EXPECT_EQ(check.exitStatus, 0);
  // Two nights, the second with one user more: the bulletin is replaced, the account's still.
  const char* const averages[] = {"Average Calls Per User =  8.25",
                                  "Average Calls Per User =  7.00"};
  ino_t inodes[2] = {};
  for (int night = 0; night < 2; ++night) {
    SCOPED_TRACE(night);
    EXPECT_EQ(board.Run().exitStatus, 0);
    EXPECT_EQ(OwnerOf(bulletin), kOtherUser);
    EXPECT_NE(ReadFileBytes(bulletin).find(averages[night]), std::string::npos);
    struct stat written {};
    ASSERT_EQ(::stat(bulletin.c_str(), &written), 0);
    inodes[night] = written.st_ino;
    board.top.Write("bbs/USERS.DAT", UserFileBytes({5, 7, 9, 12, 2}));
  }
  EXPECT_NE(inodes[1], inodes[0]) << "a new file is renamed over the old bulletin";
}

// Root's own board keeps root's rights: root's link from it to a bulletin in a directory only
// root may enter is followed, and the check names no other account.
TEST(BoardAccountEndToEnd, RootsOwnBoardAndItsLinkWorkAsBefore) {
  REQUIRE_ROOT();
  AccountBoard board(0);
  board.top.MakeDirectory("root/pub");
  board.Link(board.Root() + "/pub/CALLS.BBS", "bbs/CALLS.BBS");
  RunResult check = board.Check({"--json"});
  auto json = ParseJson(check.output);
  ASSERT_TRUE(json) << check.output << check.errors;
  EXPECT_TRUE((*json)["runsAs"].members.empty()) << check.output;
  EXPECT_EQ((*json)["verdict"]["writesHostPath"].text, board.Root() + "/pub/CALLS.BBS");
  EXPECT_TRUE(board.Check().output.starts_with("Directory: "));
  EXPECT_EQ(board.Run().exitStatus, 0);
  EXPECT_NE(ReadFileBytes(board.Root() + "/pub/CALLS.BBS").find("Average Calls Per User =  8.25"),
            std::string::npos);
  EXPECT_EQ(OwnerOf(board.Root() + "/pub/CALLS.BBS"), 0u);
  struct stat link {};
  ASSERT_EQ(::lstat(board.top.PathOf("bbs/CALLS.BBS").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A group of the user database with two users or more, other than root's, and its first
// user; none if the host has none.
std::optional<std::pair<gid_t, uid_t>> SharedGroup() {
  std::map<gid_t, std::set<uid_t>> users;
  ::setpwent();
  while (passwd* user = ::getpwent()) users[user->pw_gid].insert(user->pw_uid);
  ::endpwent();
  ::setgrent();
  while (group* entry = ::getgrent()) {
    for (char** member = entry->gr_mem; *member != nullptr; ++member) {
      if (passwd* user = ::getpwnam(*member)) users[entry->gr_gid].insert(user->pw_uid);
    }
  }
  ::endgrent();
  for (auto& [id, members] : users) {
    members.erase(0);
    if (id != 0 && members.size() >= 2) return std::make_pair(id, *members.begin());
  }
  return std::nullopt;
}

// A board that more than one account can change is nobody's to act as: the run stops at 75
// before reading DORVEX.CFG and writes nothing; the check names who can write what, and the
// fix.
TEST(BoardAccountEndToEnd, ABoardSeveralAccountsControlIsRefused) {
  REQUIRE_ROOT();
  const auto shared = SharedGroup();
  if (!shared) GTEST_SKIP() << "the user database has no group of two users here";
  const auto [sharedGroup, member] = *shared;
  const std::string groupName = ::getgrgid(sharedGroup)->gr_name;
  struct Case {
    const char* name;
    uid_t owner;  // the board's
    std::function<void(AccountBoard&)> make;
    std::string who;  // the check's words of who can write what
    std::string fix;
  };
  const Case cases[] = {
      // The board's owner is one of the group's users, and still not the only one.
      {"DORVEX.CFG writable by a group of two users", member,
       [&](AccountBoard& b) {
         ::lchown(b.top.PathOf("bbs/DORVEX.CFG").c_str(), member, sharedGroup);
         ::chmod(b.top.PathOf("bbs/DORVEX.CFG").c_str(), 0664);
       },
       "group " + groupName + " may write DORVEX.CFG", "chmod g-w DORVEX.CFG"},
      {"the board's directory writable by everybody, not sticky", kOtherUser,
       [](AccountBoard& b) { ::chmod(b.Board().c_str(), 0777); },
       "everybody may rename what its directory holds", "chmod o-w ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountBoard board(c.owner);
    board.Config("..\\ROOT\\", "..\\ROOT\\LEAKNAME");
    c.make(board);
    const auto before = Snapshot(board.top.path());
    RunResult check = board.Check();
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_NE(check.output.find("stops at error 75 \"Path/File access error\""), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find(c.who), std::string::npos) << check.output;
    EXPECT_NE(check.output.find(c.fix), std::string::npos) << check.output;
    EXPECT_EQ(SecretShown(check.output), "") << "shows DORVEX.CFG's bytes";
    EXPECT_EQ(RunErrorIn(board.Board()), 75);
    EXPECT_EQ(board.Run().exitStatus, 0);
    EXPECT_EQ(Snapshot(board.top.path()), before) << "the run wrote something";
  }
}

// A root run that may not change users (a confined unit) cannot act as the account: it ends
// with status 0 and writes nothing, in the board or in root's places.
TEST(BoardAccountEndToEnd, ARootRunThatCannotChangeUsersWritesNothing) {
  REQUIRE_ROOT();
  // The program's command line with CAP_SETUID and CAP_SETGID gone from every set.
  std::function<std::vector<std::string>(const char*)> confined;
  if (::access("/usr/bin/setpriv", X_OK) == 0) {
    confined = [](const char* program) {
      return std::vector<std::string>{"/usr/bin/setpriv", "--bounding-set=-setuid,-setgid",
                                      "--inh-caps=-setuid,-setgid", program};
    };
  } else if (std::optional<std::string> capsh = FindOnPath({"capsh"})) {
    confined = [capsh](const char* program) {
      return std::vector<std::string>{*capsh, "--drop=cap_setuid,cap_setgid", "--", "-c",
                                      std::string("exec ") + program};
    };
  } else {
    GTEST_SKIP() << "neither setpriv nor capsh is installed to drop CAP_SETUID";
  }
  AccountBoard board;
  board.Config("..\\ROOT\\", "..\\ROOT\\LEAKNAME");
  const auto before = Snapshot(board.top.path());
  const std::vector<std::string> run = confined(ORBENDALE_EXE),
                                 check = confined(ORBENDALE_CHECK_EXE);
  RunResult told = RunCommand(check, board.Board());
  EXPECT_EQ(told.exitStatus, 1) << told.output << told.errors;
  EXPECT_NE(told.output.find("stops at error 75 \"Path/File access error\""), std::string::npos)
      << told.output;
  EXPECT_NE(told.output.find("runs as nobody, and this one cannot become that account"),
            std::string::npos)
      << told.output;
  EXPECT_NE(told.output.find("runuser -u nobody -- orbendale"), std::string::npos);
  EXPECT_EQ(SecretShown(told.output), "") << "shows DORVEX.CFG's bytes";
  RunResult ran = RunCommand(run, board.Board());
  EXPECT_EQ(ran.exitStatus, 0) << ran.errors;
  EXPECT_EQ(ran.output, kBanner);
  EXPECT_EQ(Snapshot(board.top.path()), before) << "the run wrote something";
}

}  // namespace
}  // namespace orbendale
