// The walk of names by handles, through whole runs on the in-memory file system: a root run
// in a board another user owns never reaches what that user could not, and the sysop's own
// links still lead where they point.
#include "runtime/files/host_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/run_report.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/file_channels.h"
#include "support/error_capture.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_run.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kBbs = 1000;        // the board's account, which owns /bbs
constexpr std::uint32_t kStranger = 65534;  // a user of the machine without rights here

// A board owned by bbs, root's private directory beside it, a terminal device and the
// machine's shared directories.
struct Machine {
  explicit Machine(std::string config = "Board\r\n\r\nCALLS\r\nend\r\n") {
    fs.AddDirectory("/bbs");
    fs.SetOwner("/bbs", kBbs, kBbs);
    Own("/bbs/DORVEX.CFG", config);
    Own("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 120, 1, 30}));
    fs.AddDirectory("/root-only", 0700);
    fs.AddFile("/root-only/TARGET", "root's target", 0600);
    fs.AddFile("/root-only/KEY", UserFileBytes({1337}), 0600);
    fs.AddDevice("/dev/tty9");
    fs.AddDirectory("/tmp", 01777);
    fs.AddDirectory("/pub", 0777);
    fs.SetWorkingDirectory("/bbs");
  }

  void Own(const std::string& path, const std::string& bytes, std::uint32_t owner = kBbs) {
    fs.AddFile(path, bytes);
    fs.SetOwner(path, owner, owner);
  }
  void Link(const std::string& path, const std::string& target, std::uint32_t owner = kBbs) {
    fs.AddSymlink(path, target);
    fs.SetOwner(path, owner, owner);
  }

  // The error that ended the run (0: none); the run itself ends with status 0.
  int Run(RunRecord* record = nullptr) { return RunOnVirtual(fs, record); }

  // Every entry of the machine with its kind, mode, owner and bytes or link target.
  std::vector<std::string> Describe() {
    std::vector<std::string> entries;
    for (const std::string& path : fs.List("/")) {
      FileStatus status;
      std::string target;
      fs.PathStatus(path, false, &status);
      if (status.isSymlink) fs.ReadLink(path, &target);
      std::string bytes = status.isSymlink ? target : fs.Contents(path).value_or("");
      entries.push_back(path + " " + std::to_string(status.mode) + " " +
                        std::to_string(status.owner) + " " + bytes);
    }
    return entries;
  }

  VirtualFileSystem fs;
};

// Which of the run's files an attack is on, and its name there.
enum class Target { Configuration, UserFile, Bulletin };

struct Attack {
  const char* what;
  const char* config;  // DORVEX.CFG; the usual one when empty
  std::function<void(Machine&)> plant;
  WalkRefusal reason;
  Target target = Target::Bulletin;
  const char* name = "CALLS.BBS";  // as the run names it
};

// Opens the file as the run does; the error raised, or 0.
int OpenAsTheRun(FileChannels& channels, Target target, const std::string& name) {
  return ErrorOf([&] {
    switch (target) {
      case Target::Configuration:
        return channels.OpenForInput(1, name);
      case Target::UserFile:
        return channels.OpenForRecords(1, name);
      case Target::Bulletin:
        return channels.OpenForReplacement(1, name);
    }
  });
}

// What bbs (or any user, in a directory open to all) leaves in the board for root's run:
// each is Path/File access error, and nothing of the machine changes.
TEST(HostWalkAttackTest, EveryAttackIsRefusedAndChangesNothing) {
  const Attack attacks[] = {
      {"a link to root's file", "",
       [](Machine& m) { m.Link("/bbs/CALLS.BBS", "/root-only/TARGET"); }, WalkRefusal::UnsafeLink},
      {"a dangling link into root's directory", "",
       [](Machine& m) { m.Link("/bbs/CALLS.BBS", "/root-only/NEW"); }, WalkRefusal::UnsafeLink},
      {"a link to a terminal", "", [](Machine& m) { m.Link("/bbs/CALLS.BBS", "/dev/tty9"); },
       WalkRefusal::UnsafeLink},
      {"a relative link out of the board", "",
       [](Machine& m) { m.Link("/bbs/CALLS.BBS", "../root-only/TARGET"); },
       WalkRefusal::UnsafeLink},
      {"a chain of links, the last one bbs's", "",
       [](Machine& m) {
         m.Link("/bbs/CALLS.BBS", "HOP.BBS", 0);
         m.Link("/bbs/HOP.BBS", "/root-only/TARGET");
       },
       WalkRefusal::UnsafeLink},
      {"a link to root's directory in the middle", "Board\r\n\r\nOUT\\CALLS\r\nend\r\n",
       [](Machine& m) { m.Link("/bbs/OUT", "/root-only"); }, WalkRefusal::UnsafeLink,
       Target::Bulletin, "OUT\\CALLS.BBS"},
      {"a stranger's link in a world-writable directory", "Board\r\n\r\n\\PUB\\CALLS\r\nend\r\n",
       [](Machine& m) { m.Link("/pub/CALLS.BBS", "/root-only/TARGET", kStranger); },
       WalkRefusal::UnsafeLink, Target::Bulletin, "\\PUB\\CALLS.BBS"},
      {"a stranger's link in its own directory of a shared one",
       "Board\r\n\r\n\\TMP\\ATK\\CALLS\r\nend\r\n",
       [](Machine& m) {
         m.fs.AddDirectory("/tmp/ATK");
         m.fs.SetOwner("/tmp/ATK", kStranger, kStranger);
         m.Link("/tmp/ATK/CALLS.BBS", "/root-only/TARGET", kStranger);
       },
       WalkRefusal::UnsafeLink, Target::Bulletin, "\\TMP\\ATK\\CALLS.BBS"},
      {"a stranger's link in a shared directory", "Board\r\n\r\n\\TMP\\CALLS\r\nend\r\n",
       [](Machine& m) { m.Link("/tmp/CALLS.BBS", "/tmp", kStranger); },
       WalkRefusal::SharedDirectoryLink, Target::Bulletin, "\\TMP\\CALLS.BBS"},
      {"root's link to a stranger's link in a shared directory", "",
       [](Machine& m) {
         m.fs.AddDirectory("/tmp/mine");
         m.fs.SetOwner("/tmp/mine", kStranger, kStranger);
         m.Link("/tmp/OUT.BBS", "/tmp/mine/CALLS.BBS", kStranger);
         m.Link("/bbs/CALLS.BBS", "/tmp/OUT.BBS", 0);
       },
       WalkRefusal::SharedDirectoryLink},
      {"the user file through a link to root's file", "",
       [](Machine& m) {
         m.fs.RemoveEntry("/bbs/USERS.DAT");
         m.Link("/bbs/USERS.DAT", "/root-only/KEY");
       },
       WalkRefusal::UnsafeLink, Target::UserFile, "USERS.DAT"},
      {"line 2 through a link to root's directory", "Board\r\nIN\\\r\nCALLS\r\nend\r\n",
       [](Machine& m) { m.Link("/bbs/IN", "/root-only"); }, WalkRefusal::UnsafeLink,
       Target::UserFile, "IN\\USERS.DAT"},
      {"the configuration through a link to root's file", "",
       [](Machine& m) {
         m.fs.RemoveEntry("/bbs/DORVEX.CFG");
         m.Link("/bbs/DORVEX.CFG", "/root-only/TARGET");
       },
       WalkRefusal::UnsafeLink, Target::Configuration, "DORVEX.CFG"},
      {"a second name of root's file", "",
       [](Machine& m) { m.fs.AddHardLink("/root-only/TARGET", "/bbs/CALLS.BBS"); },
       WalkRefusal::InPlaceOwner},
      {"a second name of root's file as the user file", "",
       [](Machine& m) {
         m.fs.RemoveEntry("/bbs/USERS.DAT");
         m.fs.AddHardLink("/root-only/KEY", "/bbs/USERS.DAT");
       },
       WalkRefusal::InPlaceOwner, Target::UserFile, "USERS.DAT"},
      {"root's device in the board", "",
       [](Machine& m) { m.fs.AddHardLink("/dev/tty9", "/bbs/CALLS.BBS"); },
       WalkRefusal::InPlaceOwner},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    Machine machine = *attack.config ? Machine(attack.config) : Machine();
    attack.plant(machine);
    const std::vector<std::string> before = machine.Describe();
    RunRecord record;
    EXPECT_EQ(machine.Run(&record), PathFileAccessError);
    EXPECT_EQ(machine.Describe(), before);
    EXPECT_EQ(machine.fs.Contents("/dev/tty9"), "");
    if (attack.target == Target::UserFile) {
      EXPECT_EQ(record.stats.totalCalls, 0);  // nothing of root's file shows
    }
    // The same refusal through the channels the run opens with, and why.
    FileChannels channels(machine.fs);
    EXPECT_EQ(OpenAsTheRun(channels, attack.target, attack.name), PathFileAccessError);
    EXPECT_EQ(channels.LastRefusal().reason, attack.reason);
    EXPECT_EQ(machine.Describe(), before);
  }
}

// The bulletin of the usual board, from a run without links.
std::string PlainBulletin() {
  Machine machine;
  EXPECT_EQ(machine.Run(), 0);
  return machine.fs.Contents("/bbs/CALLS.BBS").value_or("<none>");
}

struct FollowedLink {
  const char* what;
  const char* config;  // DORVEX.CFG; the usual one when empty
  std::uint32_t runner;
  std::function<void(Machine&)> plant;
  const char* written;  // where the bulletin lands
};

// Links the sysop made (as root, or as the account the run uses), and links of bbs that stay
// within what bbs owns, lead where they point, as before.
TEST(HostWalkLinkTest, TheSysopsOwnLinksAreFollowed) {
  const std::string fresh = PlainBulletin();
  auto srv = [](Machine& m) {
    m.fs.AddDirectory("/srv/out", 0777);
    m.fs.AddFile("/srv/out/CALLS.BBS", "old", 0666);
  };
  auto home = [](Machine& m) {
    m.fs.AddDirectory("/home/bbs/out");
    m.fs.SetOwner("/home/bbs/out", kBbs, kBbs);
    m.Own("/home/bbs/out/CALLS.BBS", "old");
  };
  const FollowedLink links[] = {
      {"root's link to a file", "", 0,
       [&](Machine& m) {
         srv(m);
         m.Link("/bbs/CALLS.BBS", "/srv/out/CALLS.BBS", 0);
       },
       "/srv/out/CALLS.BBS"},
      {"root's dangling link", "", 0,
       [&](Machine& m) {
         srv(m);
         m.Link("/bbs/CALLS.BBS", "/srv/out/NEW.BBS", 0);
       },
       "/srv/out/NEW.BBS"},
      {"root's link to a directory", "Board\r\n\r\nOUT\\CALLS\r\nend\r\n", 0,
       [&](Machine& m) {
         srv(m);
         m.Link("/bbs/OUT", "/srv/out", 0);
       },
       "/srv/out/CALLS.BBS"},
      {"root's chain of relative links", "", 0,
       [&](Machine& m) {
         srv(m);
         m.Link("/bbs/CALLS.BBS", "../bbs/HOP.BBS", 0);
         m.Link("/bbs/HOP.BBS", "../srv/./out/CALLS.BBS", 0);
       },
       "/srv/out/CALLS.BBS"},
      {"bbs's link into bbs's own directory", "", 0,
       [&](Machine& m) {
         home(m);
         m.Link("/bbs/CALLS.BBS", "/home/bbs/out/CALLS.BBS");
       },
       "/home/bbs/out/CALLS.BBS"},
      {"bbs's link to bbs's own directory", "Board\r\n\r\nOUT\\CALLS\r\nend\r\n", 0,
       [&](Machine& m) {
         home(m);
         m.Link("/bbs/OUT", "/home/bbs/out");
       },
       "/home/bbs/out/CALLS.BBS"},
      {"the runner's link, the run as bbs", "", kBbs,
       [&](Machine& m) {
         srv(m);
         m.Link("/bbs/CALLS.BBS", "/srv/out/CALLS.BBS");
       },
       "/srv/out/CALLS.BBS"},
  };
  for (const FollowedLink& link : links) {
    SCOPED_TRACE(link.what);
    Machine machine = *link.config ? Machine(link.config) : Machine();
    machine.fs.SetUserId(link.runner);
    link.plant(machine);
    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(machine.fs.Contents(link.written), fresh);
    FileStatus after;
    if (machine.fs.PathStatus("/bbs/CALLS.BBS", false, &after) == 0) {
      EXPECT_TRUE(after.isSymlink) << "the link stays a link";
    }
  }
}

// At most 40 links are taken in one walk; the 41st is the host's ELOOP, as an open gets it.
TEST(HostWalkLinkTest, TheFortyFirstLinkIsALoop) {
  for (int count : {40, 41}) {
    SCOPED_TRACE(count);
    Machine machine;
    machine.fs.AddDirectory("/srv/out");
    for (int i = 1; i < count; ++i) {
      machine.Link("/bbs/L" + std::to_string(i) + ".BBS", "L" + std::to_string(i + 1) + ".BBS", 0);
    }
    machine.Link("/bbs/L" + std::to_string(count) + ".BBS", "/srv/out/CALLS.BBS", 0);
    FileChannels channels(machine.fs);
    int error = ErrorOf([&] { channels.OpenForReplacement(1, "L1.BBS"); });
    EXPECT_EQ(error, count == 40 ? 0 : ErrorForHostRefusal(HostStep::OpenOutput, ELOOP));
    ErrorOf([&] { channels.CloseAllFiles(); });
    EXPECT_EQ(machine.fs.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace orbendale
