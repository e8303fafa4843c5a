/*
 * Checks how a DOS name becomes a host path: the working directory is read into its DOS form, the
 * name is made absolute against it, and a walk matches the name's parts with the entries on the
 * disk. Two helpers, Locate and LocateDosFile, run these steps in that order for the tests. The
 * disks are in memory, some behind wrappers that imitate drives or a host with its own way of
 * matching names. Refusals arrive as RunError, so a failed lookup is told by its error number.
 */
#include "runtime/files/dos_host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/host_walk.h"
#include "support/drive_file_system.h"
#include "support/end_to_end.h"
#include "support/forwarding_file_system.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

class HostPathsTest : public ::testing::Test {
 protected:
  HostPathsTest() {
    fs.AddFile("/bbs/Sub/Calls.bbs", "x");
    fs.AddFile("/bbs/USERS.DAT", "x");
    // Eleven letters, so the DOS form takes the first eight as the name and the other three as the
    // extension: NEWSLETT.ERS.
    fs.AddDirectory("/bbs/Newsletters");
    fs.AddFile("/bbs/Newsletters/issue1.txt", "x");
    fs.SetWorkingDirectory("/bbs");
  }

  // The host path, or "error N".
  std::string Locate(std::string_view name) {
    // The working directory is read again on each call, so a test may move it between two lookups.
    // Path, "(new)" mark and error all end up in one string, which lets a single comparison cover
    // each outcome.
    try {
      WalkedEntry file =
          WalkDosPath(fs, NormaliseDosName(name, ReadCurrentDosDirectory(fs)), HostStep::OpenInput);
      return file.hostPath + (file.exists ? "" : " (new)");
    } catch (const RunError& error) {
      return "error " + std::to_string(error.number());
    }
  }

  VirtualFileSystem fs;
};

TEST_F(HostPathsTest, FindsEntriesByTheirDosForm) {
  EXPECT_EQ(Locate("SUB\\CALLS.BBS"), "/bbs/Sub/Calls.bbs");
  EXPECT_EQ(Locate("c:\\BBS\\sub\\calls.bbs"), "/bbs/Sub/Calls.bbs");
  EXPECT_EQ(Locate("users.dat"), "/bbs/USERS.DAT");
  EXPECT_EQ(Locate("NEWSLETT.ERS\\ISSUE1.TXT"), "/bbs/Newsletters/issue1.txt");
  // The long spelling works as well because the name asked for is cut to the same 8.3 form as the
  // entry: both become NEWSLETT.ERS.
  EXPECT_EQ(Locate("newsletters\\issue1.txt"), "/bbs/Newsletters/issue1.txt");
  EXPECT_EQ(Locate("\\"), "/");
}

TEST_F(HostPathsTest, ANewFileKeepsTheSpellingOfTheName) {
  EXPECT_EQ(Locate("Sub\\Bulletin.Bbs"), "/bbs/Sub/Bulletin.Bbs (new)");
  // A new name keeps its letter case but still takes the 8.3 shape, hence newslett.ers. The
  // directory before it exists, so it's given as the disk spells it: Sub, not sub. The fixture's
  // Newsletters lies in /bbs and is no match here.
  EXPECT_EQ(Locate("sub\\newsletters"), "/bbs/Sub/newslett.ers (new)");
}

// With the fixture's Calls.bbs, three entries now share the DOS form CALLS.BBS, and only their
// spelling tells them apart.
TEST_F(HostPathsTest, TheSpellingOfTheNameComesFirst) {
  fs.AddFile("/bbs/Sub/CALLS.BBS", "y");
  fs.AddFile("/bbs/Sub/calls.bbs", "z");
  EXPECT_EQ(Locate("Sub\\calls.bbs"), "/bbs/Sub/calls.bbs");
  EXPECT_EQ(Locate("Sub\\Calls.bbs"), "/bbs/Sub/Calls.bbs");
  // Else the first match in byte order.
  EXPECT_EQ(Locate("Sub\\CALLS.bbs"), "/bbs/Sub/CALLS.BBS");
  // No entry is spelled this way. Capitals sort before small letters, so CALLS.BBS comes ahead of
  // Calls.bbs and calls.bbs.
  EXPECT_EQ(Locate("Sub\\cALLS.BBS"), "/bbs/Sub/CALLS.BBS");
}

TEST_F(HostPathsTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Locate("NOWHERE\\USERS.DAT"), "error 76");
  EXPECT_EQ(Locate("\\NOWHERE\\SUB\\USERS.DAT"), "error 76");
  // Only the last part of a name may be missing, since it can be a file about to be made. The same
  // word with another part behind it is a directory that has to exist, and gives 76.
  EXPECT_EQ(Locate("NOWHERE"), "/bbs/NOWHERE (new)");
}

TEST_F(HostPathsTest, TheWorkingDirectoryIsTheCurrentDirectory) {
  fs.SetWorkingDirectory("/bbs/Newsletters");
  DosDirectory current = ReadCurrentDosDirectory(fs);
  EXPECT_TRUE(current.known);
  // The two lists run side by side: parts holds the DOS form of each folder, spelled the host's
  // own name for it at the same position.
  EXPECT_EQ(current.parts, (std::vector<std::string>{"BBS", "NEWSLETT.ERS"}));
  EXPECT_EQ(current.spelled, (std::vector<std::string>{"bbs", "Newsletters"}));
  EXPECT_EQ(Locate("ISSUE1.TXT"), "/bbs/Newsletters/issue1.txt");
  EXPECT_EQ(Locate("..\\USERS.DAT"), "/bbs/USERS.DAT");
}

TEST_F(HostPathsTest, TheHostSpellingOfTheWorkingDirectoryDecides) {
  // Both have the DOS form ARCHIVES.ABC; the working directory is the second.
  fs.AddFile("/archivesabc1/USERS.DAT", "1");
  fs.AddFile("/archivesabc2/USERS.DAT", "2");
  fs.SetWorkingDirectory("/archivesabc2");
  // Going by DOS form alone, the first match in byte order would be archivesabc1. Reaching the
  // second shows that the walk follows the host spelling kept from the working directory.
  EXPECT_EQ(Locate("USERS.DAT"), "/archivesabc2/USERS.DAT");
}

TEST_F(HostPathsTest, AWorkingDirectoryWithoutDosFormRefusesRelativeNames) {
  // These fail in different ways: two points in one name, a point at the start, and the characters
  // + and ;, which a DOS name can't hold.
  for (const char* directory : {"/bbs/v1.0.2", "/bbs/.hidden", "/bbs/a+b", "/bbs/semi;colon"}) {
    fs.AddDirectory(directory);
    fs.SetWorkingDirectory(directory);
    EXPECT_FALSE(ReadCurrentDosDirectory(fs).known) << directory;
    EXPECT_EQ(Locate("USERS.DAT"), "error 68") << directory;
    // A name that starts at the root needs no current directory, so it's still found.
    EXPECT_EQ(Locate("\\BBS\\USERS.DAT"), "/bbs/USERS.DAT") << directory;
  }
}

TEST_F(HostPathsTest, AnUnreadableWorkingDirectoryRefusesRelativeNames) {
  // The call for the working directory fails with ENOENT. That leaves the directory unknown and is
  // no error by itself: only the relative name is refused.
  fs.Inject({FsOp::WorkingDirectory, "", ENOENT});
  EXPECT_EQ(Locate("USERS.DAT"), "error 68");
  EXPECT_EQ(Locate("C:\\BBS\\USERS.DAT"), "/bbs/USERS.DAT");
}

TEST_F(HostPathsTest, AWorkingDirectoryTooLongForDosRefusesRelativeNames) {
  std::string deep;
  // Fifteen parts of nine characters, slash included, make 135, and "C:" brings the DOS form to
  // 137. The longest known directory has 129, as the length test further down shows.
  for (int i = 0; i < 15; ++i) deep += "/aaaaaaaa";
  fs.AddDirectory(deep);
  fs.SetWorkingDirectory(deep);
  EXPECT_EQ(Locate("X"), "error 68");
}

TEST_F(HostPathsTest, EntriesWithoutDosFormAreNeverMatched) {
  // Two points leave this name without a DOS form. Were it cut down to CALLS.BBS instead, the
  // lookup would land on this old copy rather than report a new file.
  fs.AddFile("/bbs/calls.bbs.old", "x");
  EXPECT_EQ(Locate("CALLS.BBS"), "/bbs/CALLS.BBS (new)");
}

// The host path is where the walk found the file: the links taken.
TEST_F(HostPathsTest, TheSysopsLinksLeadWhereTheyPoint) {
  fs.AddSymlink("/bbs/Link", "Sub");
  EXPECT_EQ(Locate("LINK\\CALLS.BBS"), "/bbs/Sub/Calls.bbs");
}

// A host that matches names as Windows does: a short name, or the same letters in the other
// case above 127, reaches an entry listed under another name.
class MatchingFileSystem final : public ForwardingFileSystem {
 public:
  // The base class is constructed before the member disk, so at this point it may keep the
  // reference but not use the object behind it.
  MatchingFileSystem() : ForwardingFileSystem(disk) {}

  // The host reaches real also under alias (both absolute host paths).
  void Alias(const std::string& alias, const std::string& real) { aliases_[alias] = real; }

  // A handle is only a number. Noting the path of each directory handle is what lets the calls
  // below turn a handle and a name back into a full path, which the aliases are written in.
  int OpenDriveRoot(char drive) override { return Held(disk.OpenDriveRoot(drive), "/"); }
  // The alias is replaced before the disk is asked, so handle and status belong to the real entry.
  // A directory's handle is noted under its real path, ready for the next part of the walk.
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    std::string reached = ReachedName(directory, name);
    int handle = disk.OpenEntryAt(directory, reached, status);
    return status->isDirectory ? Held(handle, Join(directory, reached)) : handle;
  }
  // Gives the name under which the entry is listed, which may differ from the one asked for:
  // WEEK~RZT.BBS gives "Weekly bulletin.BBS". A name without an alias comes back unchanged, still
  // with 0, whether or not such an entry exists.
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override {
    *entry = ReachedName(directory, name);
    return 0;
  }
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    return disk.OpenAt(directory, ReachedName(directory, name), request);
  }
  VirtualFileSystem disk;

 private:
  std::string Reached(const std::string& path) const {
    for (const auto& [alias, real] : aliases_) {
      // Matches the alias itself or a path below it. The added slash keeps /bbs/LONG~TX4 from
      // matching a longer name such as /bbs/LONG~TX40. What follows the alias is kept, so
      // /bbs/LONG~TX4/CALLS.BBS becomes /bbs/LongDirectoryName/CALLS.BBS.
      if (path == alias || path.starts_with(alias + "/")) return real + path.substr(alias.size());
    }
    return path;
  }
  std::string Join(int directory, const std::string& name) const {
    // Throws std::out_of_range for a handle that Held has not noted, so a directory opened by some
    // other call can't be joined to here.
    const std::string& path = directories_.at(directory);
    // The root already ends in a slash: "/" and "bbs" give "/bbs", while "/bbs" and "X" give
    // "/bbs/X".
    return (path == "/" ? path : path + "/") + name;
  }
  // The name of the entry the host reaches by the name in the directory.
  std::string ReachedName(int directory, const std::string& name) const {
    std::string reached = Reached(Join(directory, name));
    // Only the last part is returned and then used in the same directory, so an alias and its real
    // entry have to share their parent folder.
    return reached.substr(reached.rfind('/') + 1);
  }
  // Negative results are errors and pass through without being noted. Entries stay after a handle
  // is closed; a number that comes up again takes its new path.
  int Held(int handle, const std::string& path) {
    if (handle >= 0) directories_[handle] = path;
    return handle;
  }

  std::map<std::string, std::string> aliases_;
  std::map<int, std::string> directories_;  // the host path of each directory handle
};

TEST(HostMatchingTest, TheEntryTheHostReachesIsTheOneTheLookupTakes) {
  MatchingFileSystem fs;
  fs.disk.AddFile("/bbs/Weekly bulletin.BBS", "old");
  // The literal is split because a hex escape takes in each hex digit that follows it: written in
  // one piece, the A of ALLS would become part of the number.
  fs.disk.AddFile(
      "/bbs/\x87"
      "ALLS.BBS",
      "old");  // a small c cedilla
  fs.disk.AddFile("/bbs/LongDirectoryName/CALLS.BBS", "old");
  fs.disk.SetWorkingDirectory("/bbs");
  fs.Alias("/bbs/WEEK~RZT.BBS", "/bbs/Weekly bulletin.BBS");
  fs.Alias(
      "/bbs/\x80"
      "ALLS.BBS",
      "/bbs/\x87"
      "ALLS.BBS");  // the capital
  fs.Alias("/bbs/LONG~TX4", "/bbs/LongDirectoryName");
  // None of these names is spelled like an entry on the disk, so a lookup that only read the
  // directory listings would miss them; the match has to come from what the host reaches.
  const struct {
    std::string name;
    std::string hostPath;
  } cases[] = {
      {"WEEK~RZT.BBS", "/bbs/Weekly bulletin.BBS"},
      {"\x80"
       "ALLS.BBS",
       "/bbs/\x87"
       "ALLS.BBS"},
      {"LONG~TX4\\CALLS.BBS", "/bbs/LongDirectoryName/CALLS.BBS"},
  };
  for (const auto& c : cases) {
    WalkedEntry file =
        WalkDosPath(fs, NormaliseDosName(c.name, ReadCurrentDosDirectory(fs)), HostStep::OpenInput);
    EXPECT_EQ(file.hostPath, c.hostPath) << c.name;
    EXPECT_TRUE(file.exists) << c.name;
  }
}

}  // namespace
}  // namespace orbendale

namespace orbendale {
namespace {

// Takes the same steps as the fixture's Locate, but accepts whichever file system it's given and
// lets RunError through to the caller.
WalkedEntry LocateDosFile(FileSystem& fileSystem, const std::string& name) {
  return WalkDosPath(fileSystem, NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem)),
                     HostStep::OpenInput);
}

TEST(HostDrivesTest, EachDriveIsItsHostDirectory) {
  DriveFileSystem fs;
  fs.disk.AddFile("/c/bbs/Users.Dat", "x");
  fs.disk.AddFile("/d/board/CALLS.BBS", "x");
  fs.disk.SetWorkingDirectory("/d/board");
  DosDirectory current = ReadCurrentDosDirectory(fs);
  EXPECT_TRUE(current.known);
  EXPECT_EQ(current.drive, 'D');
  EXPECT_EQ(current.drives, DriveBit('C') | DriveBit('D'));
  // The folder that stands for the drive, /d, is no part of the DOS path: /d/board is D:\BOARD.
  EXPECT_EQ(current.parts, (std::vector<std::string>{"BOARD"}));

  WalkedEntry file = LocateDosFile(fs, "calls.bbs");
  EXPECT_EQ(file.fullName, "D:\\BOARD\\CALLS.BBS");
  EXPECT_EQ(file.hostPath, "/d/board/CALLS.BBS");
  EXPECT_EQ(LocateDosFile(fs, "C:\\BBS\\USERS.DAT").hostPath, "/c/bbs/Users.Dat");
  EXPECT_EQ(LocateDosFile(fs, "C:\\").hostPath, "/c/");
  try {
    // A drive that the host lacks is refused outright, even though a missing last part elsewhere
    // only counts as a new file.
    LocateDosFile(fs, "E:\\USERS.DAT");
    ADD_FAILURE() << "drive E: found";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), DeviceUnavailable);
  }
}

TEST(HostDrivesTest, AWorkingDirectoryOnNoDriveIsUnknown) {
  DriveFileSystem fs;
  fs.disk.AddDirectory("/c");
  fs.disk.AddDirectory("/elsewhere");
  fs.disk.SetWorkingDirectory("/elsewhere");
  EXPECT_FALSE(ReadCurrentDosDirectory(fs).known);
  fs.disk.SetWorkingDirectory("/c");
  DosDirectory current = ReadCurrentDosDirectory(fs);
  EXPECT_TRUE(current.known);
  EXPECT_EQ(current.drive, 'C');
  // At a drive's root the list is empty although the directory is known, so an empty list must not
  // be read as "unknown"; that is what the flag is for.
  EXPECT_TRUE(current.parts.empty());
}

}  // namespace
}  // namespace orbendale

namespace orbendale {
namespace {

// Two entries of one DOS form in a directory: the other user's exact spelling of the name,
// and another spelling made by the owner of the one entry to compare.
struct TrustCase {
  const char* what;
  std::uint32_t directoryMode;
  std::uint32_t directoryOwner;
  std::uint32_t runner;
  std::uint32_t entryOwner;  // of "calls.bbs"; "CALLS.BBS" is a stranger's
  const char* found;
};

// The name asked for is spelled exactly like the stranger's CALLS.BBS, which would win by the
// ordinary rule. In a sticky directory that others may write (01777, 01703), entries of anyone but
// the runner and the directory's owner step back, and calls.bbs is taken. In the last row the
// entries belong to 3000 and 4000, neither of them trusted, so the exact spelling decides again.
TEST(HostPathTrustTest, InASharedDirectoryOnlyTheRunnersAndTheOwnersEntriesCount) {
  constexpr std::uint32_t kStranger = 3000;
  const TrustCase cases[] = {
      {"shared, root's own entry", 01777, 0, 0, 0, "/pub/calls.bbs"},
      {"sticky, writable by others only", 01703, 0, 0, 0, "/pub/calls.bbs"},
      {"not sticky", 0777, 0, 0, 0, "/pub/CALLS.BBS"},
      {"sticky, writable by the group only", 01770, 0, 0, 0, "/pub/CALLS.BBS"},
      {"the directory owner's entry", 01777, 1000, 2000, 1000, "/pub/calls.bbs"},
      {"the runner's entry", 01777, 1000, 2000, 2000, "/pub/calls.bbs"},
      {"two strangers: the exact spelling", 01777, 1000, 2000, 4000, "/pub/CALLS.BBS"},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualFileSystem fs;
    fs.AddDirectory("/pub", c.directoryMode);
    fs.SetOwner("/pub", c.directoryOwner, c.directoryOwner);
    fs.AddFile("/pub/CALLS.BBS", "stranger's");
    fs.SetOwner("/pub/CALLS.BBS", kStranger, kStranger);
    fs.AddFile("/pub/calls.bbs", "trusted");
    fs.SetOwner("/pub/calls.bbs", c.entryOwner, c.entryOwner);
    fs.SetUserId(c.runner);
    EXPECT_EQ(LocateDosFile(fs, "C:\\PUB\\CALLS.BBS").hostPath, c.found);
  }
}

// A working directory of nine parts of 11 host characters, each "ABCDEFGH.IJK" in DOS form,
// and a last part that brings its DOS form to the length given.
std::string WorkingDirectoryOfDosLength(VirtualFileSystem& fs, std::size_t length) {
  std::string host, dos = "C:";
  for (int i = 0; i < 9; ++i) {
    host += "/abcdefghijk";
    dos += "\\ABCDEFGH.IJK";
  }
  // "C:" and nine times 13 characters make 119; the backslash and ".txt" take five more. A length
  // of 129 therefore leaves five x's, 130 leaves six. Lengths from 125 to 132 give the last part
  // one to eight x's; below 124 the unsigned subtraction would wrap around.
  std::string last = std::string(length - dos.size() - 5, 'x') + ".txt";
  host += "/" + last;
  fs.AddDirectory(host);
  fs.SetWorkingDirectory(host);
  return host;
}

TEST(WorkingDirectoryLengthTest, AWorkingDirectoryOf129DosCharactersIsTheLongestKnown) {
  VirtualFileSystem fs;
  std::string longest = WorkingDirectoryOfDosLength(fs, 129);
  DosDirectory current = ReadCurrentDosDirectory(fs);
  EXPECT_TRUE(current.known);
  EXPECT_EQ(current.parts.size(), 10u);
  // A single point names the working directory itself, so the walk has to come back to the very
  // folder it started from, through nine equally named parts.
  EXPECT_EQ(LocateDosFile(fs, ".").hostPath, longest);
  EXPECT_EQ(LocateDosFile(fs, "..\\USERS.DAT").hostPath,
            longest.substr(0, longest.rfind('/')) + "/USERS.DAT");

  VirtualFileSystem tooLong;
  WorkingDirectoryOfDosLength(tooLong, 130);
  EXPECT_FALSE(ReadCurrentDosDirectory(tooLong).known);
  try {
    // The name would come to 119 + 10 = 129 characters, no more than the directory accepted above.
    // It's refused all the same, because an unknown directory can't serve as the base, even for a
    // step upwards.
    LocateDosFile(tooLong, "..\\USERS.DAT");
    ADD_FAILURE() << "a relative name found under a directory of 130 DOS characters";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), DeviceUnavailable);
  }
}

// In a shared directory another user's link is never followed, wherever it stands; the
// running user's and the directory owner's links are (where the rule for links lets them),
// and another's real entries keep the rule of exact spelling.
TEST_F(HostPathsTest, AnotherUsersLinkInASharedDirectoryIsNeverFollowed) {
  fs.AddDirectory("/tmp", 01777);
  fs.SetOwner("/tmp", 7, 7);
  fs.AddFile("/etc/CALLS.BBS", "root's");
  fs.AddDirectory("/home7");
  fs.SetOwner("/home7", 7, 7);
  struct Entry {
    const char* name;
    std::uint32_t owner;
    const char* target;
    const char* expected;
  };
  // MINE and OWNERS2 both lead to /etc: the running user's own link is followed, the directory
  // owner's is not. User 7's link does work where it leads to /home7, which belongs to that same
  // user.
  const Entry cases[] = {
      {"OUT", 1001, "/etc", "error 75"},                  // another's, in the middle
      {"LAST.BBS", 1001, "/etc/CALLS.BBS", "error 75"},   // another's, at the end
      {"MINE", 0, "/etc", "/etc/CALLS.BBS"},              // the running user's
      {"OWNERS", 7, "/home7", "/home7/CALLS.BBS (new)"},  // the directory owner's
      {"OWNERS2", 7, "/etc", "error 75"},                 // ... past what it reaches
  };
  for (const Entry& c : cases) {
    std::string path = std::string("/tmp/") + c.name;
    fs.AddSymlink(path, c.target);
    fs.SetOwner(path, c.owner, c.owner);
    std::string name = std::string("\\TMP\\") + c.name;
    // A link whose name ends in .BBS is itself the last part of the name. The others stand for a
    // directory and get a file name behind them, which puts the link in the middle of the walk.
    if (!name.ends_with(".BBS")) name += "\\CALLS.BBS";
    EXPECT_EQ(Locate(name), c.expected) << c.name;
  }
  // Same stranger as for OUT, user 1001, but a real directory instead of a link: the walk enters
  // it, so error 75 above is due to the link and not to the owner alone.
  fs.AddDirectory("/tmp/REAL");
  fs.SetOwner("/tmp/REAL", 1001, 1001);
  EXPECT_EQ(Locate("\\TMP\\REAL\\CALLS.BBS"), "/tmp/REAL/CALLS.BBS (new)");
}

}  // namespace
}  // namespace orbendale
