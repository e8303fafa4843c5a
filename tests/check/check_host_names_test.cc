// The check on a host with drives of their own and names matched its own way (Windows: every
// letter folded, a short name reaching its long-named entry): it reaches the file the run
// reaches, and names and shows what the run writes there, in a drive's root too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "check/board_check.h"
#include "report/run_report.h"
#include "support/fake_write_probe.h"
#include "support/forwarding_file_system.h"
#include "support/recording_terminal.h"
#include "support/shown_paths.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

std::string Folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Drive C: is the disk's /c/, named "C:/" as Windows names it; a name reaches the entry the
// host's matching finds: its own, one that differs only in case, or one whose short name it is.
class MatchingHost final : public ForwardingFileSystem {
 public:
  MatchingHost() : ForwardingFileSystem(disk) {
    disk.AddDirectory("/c/BBS");
    disk.SetWorkingDirectory("/c/BBS");
    disk.AddFile("/c/BBS/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    disk.AddFile("/c/BBS/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  }
  std::string DriveRoot(char drive) override { return drive == 'C' ? "C:/" : ""; }
  int OpenDriveRoot(char drive) override {
    return drive == 'C' ? disk.OpenDirectory("/c/") : -ENODEV;
  }
  int WorkingDirectory(std::string* path) override {
    int rc = disk.WorkingDirectory(path);
    if (rc == 0) *path = "C:/" + path->substr(3);
    return rc;
  }
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    return disk.OpenEntryAt(directory, Match(directory, name), status);
  }
  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    return disk.StatusAt(directory, Match(directory, name), status);
  }
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    return disk.OpenAt(directory, Match(directory, name), request);
  }
  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    return disk.RenameAt(directory, Match(directory, from), Match(directory, to));
  }
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override {
    *entry = Match(directory, name);
    return 0;
  }

  VirtualFileSystem disk;
  std::map<std::string, std::string> shortNames;  // short name -> the entry's own name

 private:
  std::string Match(int directory, const std::string& name) {
    std::vector<std::string> names;
    if (disk.ReadDirectoryAt(directory, &names) < 0) return name;
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    for (const std::string& listed : names) {
      auto alias = shortNames.find(Folded(name));
      if (Folded(listed) == Folded(name) ||
          (alias != shortNames.end() && alias->second == listed)) {
        return listed;
      }
    }
    return name;
  }
};

struct NameCase {
  const char* what;
  const char* line3;     // DORVEX.CFG's bulletin line
  const char* existing;  // the old bulletin on the disk, below /c/; none when empty
  const char* written;   // the file the run writes, below /c/
  const char* hostPath;  // as the check names it
};

const NameCase kCases[] = {
    {"a short name", "NIGHTL~1", "BBS/Nightly calls.bbs", "BBS/Nightly calls.bbs",
     "C:/BBS/Nightly calls.bbs"},
    {"a folded letter", "CALLS", "BBS/calls.bbs", "BBS/calls.bbs", "C:/BBS/calls.bbs"},
    {"the drive's root", "C:\\CALLS", "", "CALLS.BBS", "C:/CALLS.BBS"},
    {"an old bulletin in the drive's root", "C:\\CALLS", "Calls.Bbs", "Calls.Bbs", "C:/Calls.Bbs"},
};

void Make(MatchingHost& host, const NameCase& c) {
  host.disk.AddFile("/c/BBS/DORVEX.CFG", std::string("Board\r\n\r\n") + c.line3 + "\r\nend\r\n");
  host.shortNames["NIGHTL~1.BBS"] = "Nightly calls.bbs";
  if (*c.existing != '\0') host.disk.AddFile(std::string("/c/") + c.existing, "old bulletin");
}

TEST(CheckHostNamesTest, TheCheckReachesAndShowsTheFileTheRunWrites) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MatchingHost ran;
    Make(ran, c);
    RecordingTerminal terminal;
    terminal.stdoutIsTerminal = terminal.stdinIsTerminal = false;
    RunRecord record;
    RunReport(ran, terminal, &record);
    ASSERT_FALSE(record.failed) << record.errorId;
    const std::string written = std::string("/c/") + c.written;
    const std::string bulletin = ran.disk.Contents(written).value_or("<none>");
    ASSERT_NE(bulletin.find("Average Calls Per User"), std::string::npos) << bulletin;
    EXPECT_EQ(ran.disk.List("/c").size(), 4u) << "no second file";

    MatchingHost checked;
    Make(checked, c);
    FakeWriteProbe probe;
    const CheckResult result = CheckBoard(checked, probe);
    EXPECT_TRUE(result.verdict.writes) << result.verdict.errorId;
    // In the form the host of this build shows paths.
    EXPECT_EQ(result.writtenHostPath, ShownPath(c.hostPath));
    EXPECT_EQ(result.bulletin.hostPath, ShownPath(c.hostPath));
    EXPECT_EQ(result.bulletinBytes, bulletin);
    EXPECT_EQ(result.output.exists, *c.existing != '\0');
    EXPECT_EQ(checked.disk.Contents(written),
              *c.existing != '\0' ? std::optional<std::string>("old bulletin") : std::nullopt);
  }
}

}  // namespace
}  // namespace orbendale
