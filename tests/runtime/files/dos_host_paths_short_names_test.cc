// The working directory's DOS form on a host that keeps short names (Windows' 8.3 names): a
// folder whose name has no DOS form of its own takes its short name; every other folder keeps
// its own; a volume that keeps no short names leaves the directory unknown, and the check
// says why.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/host_walk.h"
#include "support/fake_write_probe.h"
#include "support/forwarding_file_system.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// The in-memory disk with the short form of its working directory as a host gives it;
// nullopt: a host that keeps no short names.
class ShortNameFileSystem final : public ForwardingFileSystem {
 public:
  ShortNameFileSystem() : ForwardingFileSystem(disk) {}
  int ShortWorkingDirectory(std::string* path) override {
    ++asked;
    if (!shortPath) return -ENOSYS;
    *path = *shortPath;
    return 0;
  }
  VirtualFileSystem disk;
  std::optional<std::string> shortPath;
  int asked = 0;
};

TEST(ShortNameDirectoryTest, AFolderWithoutDosFormTakesItsShortName) {
  const struct {
    std::string directory;
    std::optional<std::string> shortPath;
    bool known;
    std::vector<std::string> parts;
    std::vector<std::string> spelled;
    bool shortNamesOff;
  } cases[] = {
      {"/orbendale-2.0.1", "/ORBE~Y0N.1", true, {"ORBE~Y0N.1"}, {"orbendale-2.0.1"}, false},
      {"/BBS.NIGHTLY.2024", "/BBSN~5KQ.202", true, {"BBSN~5KQ.202"}, {"BBS.NIGHTLY.2024"}, false},
      {"/BBS/node.1.data",
       "/BBS/NODE~OM8.DAT",
       true,
       {"BBS", "NODE~OM8.DAT"},
       {"BBS", "node.1.data"},
       false},
      // Names with a DOS form of their own keep it, whatever the short name.
      {"/My Board", "/MYBOAR~1", true, {"MY BOARD"}, {"My Board"}, false},
      {"/Newsletters/node.1.data",
       "/NEWSLE~1/NODE~OM8.DAT",
       true,
       {"NEWSLETT.ERS", "NODE~OM8.DAT"},
       {"Newsletters", "node.1.data"},
       false},
      // A name the code page cannot spell is reached by its short name.
      {"/caf?.d.e", "/CAFD~1.E", true, {"CAFD~1.E"}, {"CAFD~1.E"}, false},
      // A host without short names; a volume that keeps none; a short form that does not
      // match folder for folder.
      {"/orbendale-2.0.1", std::nullopt, false, {}, {}, false},
      {"/BBS/node.1.data", "/BBS/node.1.data", false, {}, {}, true},
      {"/BBS/node.1.data", "/NODE~OM8.DAT", false, {}, {}, false},
  };
  for (const auto& c : cases) {
    ShortNameFileSystem fs;
    fs.disk.AddDirectory(c.directory);
    fs.disk.SetWorkingDirectory(c.directory);
    fs.shortPath = c.shortPath;
    DosDirectory current = ReadCurrentDosDirectory(fs);
    EXPECT_EQ(current.known, c.known) << c.directory;
    EXPECT_EQ(current.parts, c.parts) << c.directory;
    EXPECT_EQ(current.spelled, c.spelled) << c.directory;
    EXPECT_EQ(current.shortNamesOff, c.shortNamesOff) << c.directory;
  }
}

// The short form costs a call only where a folder needs it.
TEST(ShortNameDirectoryTest, FoldersWithDosFormsNeverAskForShortNames) {
  ShortNameFileSystem fs;
  fs.disk.AddDirectory("/My Board/Newsletters");
  fs.disk.SetWorkingDirectory("/My Board/Newsletters");
  fs.shortPath = "/MYBOAR~1/NEWSLE~1";
  EXPECT_TRUE(ReadCurrentDosDirectory(fs).known);
  EXPECT_EQ(fs.asked, 0);
}

// A relative name in such a folder is walked by the folder's own name, and is the short
// name's in DOS.
TEST(ShortNameDirectoryTest, RelativeNamesAreFoundInTheLongNamedFolder) {
  ShortNameFileSystem fs;
  fs.disk.AddFile("/BBS/node.1.data/Calls.bbs", "old");
  fs.disk.SetWorkingDirectory("/BBS/node.1.data");
  fs.shortPath = "/BBS/NODE~OM8.DAT";
  WalkedEntry file = WalkDosPath(fs, NormaliseDosName("calls.bbs", ReadCurrentDosDirectory(fs)),
                                 HostStep::OpenInput);
  EXPECT_EQ(file.fullName, "C:\\BBS\\NODE~OM8.DAT\\CALLS.BBS");
  EXPECT_EQ(file.hostPath, "/BBS/node.1.data/Calls.bbs");
  EXPECT_TRUE(file.exists);
}

// The board of the worked example in the folder, checked.
CheckResult CheckBoardIn(const std::string& directory, std::optional<std::string> shortPath) {
  ShortNameFileSystem fs;
  fs.disk.AddFile(directory + "/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
  fs.disk.AddFile(directory + "/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  fs.disk.SetWorkingDirectory(directory);
  fs.shortPath = std::move(shortPath);
  FakeWriteProbe probe;
  return CheckBoard(fs, probe);
}

TEST(ShortNameDirectoryTest, TheCheckSaysWhenTheVolumeKeepsNoShortNames) {
  CheckResult written = CheckBoardIn("/BBS/node.1.data", "/BBS/NODE~OM8.DAT");
  EXPECT_TRUE(written.verdict.writes);
  EXPECT_EQ(written.bulletin.dosName, "C:\\BBS\\NODE~OM8.DAT\\CALLS.BBS");
  EXPECT_EQ(written.dosDirectory, "C:\\BBS\\NODE~OM8.DAT");

  CheckResult off = CheckBoardIn("/BBS/node.1.data", "/BBS/node.1.data");
  EXPECT_EQ(off.verdict.errorNumber, DeviceUnavailable);
  // The directory as the host shows it: "/BBS/node.1.data", "\BBS\node.1.data" on Windows.
  EXPECT_TRUE(off.verdict.advice.starts_with("\"node.1.data\" in ")) << off.verdict.advice;
  EXPECT_TRUE(off.verdict.advice.ends_with(
      "node.1.data has no DOS form and no short name; 8.3 names are off on this volume: move "
      "the board to a folder whose name has a DOS form"))
      << off.verdict.advice;

  // A host without short names keeps its advice.
  CheckResult none = CheckBoardIn("/BBS/node.1.data", std::nullopt);
  EXPECT_EQ(none.verdict.errorNumber, DeviceUnavailable);
  EXPECT_EQ(none.verdict.advice.find("8.3"), std::string::npos) << none.verdict.advice;
  EXPECT_NE(none.verdict.advice.find("has no DOS name"), std::string::npos) << none.verdict.advice;
}

}  // namespace
}  // namespace orbendale
