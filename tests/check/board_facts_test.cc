// The check's facts are what the walks found: a missing directory is where the walk of the
// name stopped, and the bulletin the run wrote is read where the run's own walk of its name
// ended, by the handle that walk held.
#include "check/board_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/board_check.h"
#include "check/staged_file_system.h"
#include "host/process.h"
#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "support/fake_write_probe.h"
#include "support/recording_terminal.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// The check's walk of one name by the run's own Locate, as kept.
WalkRecord Walked(FileSystem& fs, const std::string& name) {
  FileChannels channels(fs);
  std::vector<WalkRecord> walks;
  channels.KeepWalks(&walks);
  try {
    channels.Locate(1, name, HostStep::OpenInput);
  } catch (const RunError&) {
  }
  EXPECT_EQ(walks.size(), 1u);
  return std::move(walks.back());
}

// The first directory of the path that a walk of its own finds missing or no directory:
// what the walk's stop must name without walking any prefix again.
NameFact FirstMissingByPrefixWalks(FileSystem& fs, const DosPath& path) {
  NameFact fact;
  for (std::size_t count = 1; count < path.parts.size(); ++count) {
    DosPath prefix{{path.parts.begin(), path.parts.begin() + static_cast<long>(count)},
                   {path.spelled.begin(), path.spelled.begin() + static_cast<long>(count)},
                   path.drive};
    try {
      WalkedEntry found = WalkDosPath(fs, prefix, HostStep::OpenInput);
      if (!found.exists || !found.status.isDirectory) {
        fact.missingDosPart = prefix.FullName();
        fact.missingHostPart = found.HostPath();
        return fact;
      }
    } catch (const RunError&) {
      return fact;
    }
  }
  return fact;
}

TEST(BoardFactsTest, AMissingDirectoryIsWhereTheWalkOfTheNameStopped) {
  VirtualFileSystem fs;
  fs.AddDirectory("/bbs/out");
  fs.AddFile("/bbs/USERS.DAT", "");
  fs.AddDirectory("/bbs/real");
  fs.AddSymlink("/bbs/gone", "nowhere");
  fs.AddSymlink("/bbs/file", "USERS.DAT");
  fs.AddSymlink("/bbs/toreal", "real");
  fs.SetWorkingDirectory("/bbs");
  struct Case {
    const char* name;
    const char* missingDos;  // empty: no directory of the path is missing
    const char* missingHost;
  };
  const Case cases[] = {
      {"NOPE\\CALLS.BBS", "C:\\BBS\\NOPE", "/bbs/NOPE"},
      {"out\\deep\\er\\CALLS.BBS", "C:\\BBS\\OUT\\DEEP", "/bbs/out/deep"},
      {"USERS.DAT\\CALLS.BBS", "C:\\BBS\\USERS.DAT", "/bbs/USERS.DAT"},
      // A link to nowhere: the input open's "file not found", no missing directory.
      {"gone\\CALLS.BBS", "", ""},
      {"file\\CALLS.BBS", "C:\\BBS\\FILE", "/bbs/USERS.DAT"},
      {"toreal\\nope\\CALLS.BBS", "C:\\BBS\\TOREAL\\NOPE", "/bbs/real/nope"},
      {"out\\CALLS.BBS", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WalkRecord walk = Walked(fs, c.name);
    const NameFact fact = NameFactOf(walk);
    EXPECT_EQ(fact.missingDosPart, c.missingDos);
    EXPECT_EQ(fact.missingHostPart, c.missingHost);
    if (*c.missingDos != '\0') {
      EXPECT_EQ(fact.refusal, PathNotFound);
    }
    // The same directory every prefix walked on its own finds first.
    ASSERT_TRUE(walk.path.has_value());
    const NameFact reference = FirstMissingByPrefixWalks(fs, *walk.path);
    if (fact.refusal == PathNotFound) {
      EXPECT_EQ(fact.missingDosPart, reference.missingDosPart);
      EXPECT_EQ(fact.missingHostPart, reference.missingHostPart);
    }
  }
}

TEST(BoardFactsTest, AFoundNameIsWhereTheWalkEnded) {
  VirtualFileSystem fs;
  fs.AddDirectory("/bbs/real");
  fs.AddFile("/bbs/real/Calls.bbs", "old");
  fs.AddSymlink("/bbs/out", "real");
  fs.SetWorkingDirectory("/bbs");
  const NameFact found = NameFactOf(Walked(fs, "out\\CALLS.BBS"));
  EXPECT_EQ(found.refusal, 0);
  EXPECT_EQ(found.dosName, "C:\\BBS\\OUT\\CALLS.BBS");
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(found.directory, "/bbs/real/");
  EXPECT_EQ(found.entry, "Calls.bbs");
  EXPECT_EQ(found.hostPath, "/bbs/real/Calls.bbs");
  const NameFact bad = NameFactOf(Walked(fs, "C:\\BBS\\A*B"));
  EXPECT_NE(bad.refusal, 0);
  EXPECT_TRUE(bad.dosName.empty());
  EXPECT_TRUE(bad.missingDosPart.empty());
}

// A board whose bulletin goes to out/, a link to real/; no user file yet.
void MakeBoard(VirtualFileSystem& fs) {
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nout/CALLS\r\nend\r\n");
  fs.AddDirectory("/bbs/real");
  fs.AddSymlink("/bbs/out", "real");
  fs.SetWorkingDirectory("/bbs");
}

TEST(BoardFactsTest, TheRunsWalksAreKeptInOrderEachHoldingItsDirectory) {
  VirtualFileSystem host;
  MakeBoard(host);
  host.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  FakeWriteProbe probe;
  StagedFileSystem staged(host, probe);
  {
    RecordingTerminal terminal;
    terminal.stdoutIsTerminal = terminal.stdinIsTerminal = false;
    RunRecord run;
    run.keepWalks = true;
    RunReport(staged, terminal, &run);
    ASSERT_FALSE(run.failed) << run.errorId << " at " << StepAddress(run.where);
    ASSERT_EQ(run.walks.size(), 3u);
    EXPECT_EQ(run.walks[0].name, "DORVEX.CFG");
    EXPECT_EQ(run.walks[1].name, "USERS.DAT");
    EXPECT_EQ(run.walks[2].name, "out/CALLS.BBS");
    EXPECT_EQ(RunWalkOf(run, "USERS.DAT"), &run.walks[1]);
    EXPECT_EQ(RunWalkOf(run, "NOPE.BBS"), nullptr);
    EXPECT_EQ(run.walks[1].step, HostStep::OpenRecords);
    EXPECT_EQ(run.walks[2].step, HostStep::OpenOutput);
    // As the walk saw it, before the run replaced it.
    EXPECT_FALSE(run.walks[2].entry.exists);
    EXPECT_EQ(EntryPathOf(staged, run.walks[2]), "/bbs/real/CALLS.BBS");
    for (const WalkRecord& walk : run.walks) EXPECT_TRUE(walk.entry.directory) << walk.name;
  }
  // A run that keeps no walks holds nothing once it ends.
  VirtualFileSystem bare;
  MakeBoard(bare);
  RecordingTerminal terminal;
  RunRecord run;
  RunReport(bare, terminal, &run);
  EXPECT_TRUE(run.walks.empty());
  EXPECT_EQ(bare.OpenHandles(), 0);
}

TEST(BoardFactsTest, TheWrittenBulletinIsReadWhereTheRunsWalkOfItsNameEnded) {
  struct Case {
    bool closedOut;  // no new file can be made in real/: written in place
    bool oldBulletin;
  };
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.closedOut << c.oldBulletin);
    VirtualFileSystem host;
    MakeBoard(host);
    host.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    if (c.oldBulletin) host.AddFile("/bbs/real/CALLS.BBS", std::string(5000, 'o'));
    FakeWriteProbe probe;
    if (c.closedOut) probe.closed.insert("/bbs/real");
    const CheckResult result = CheckBoard(host, probe);
    ASSERT_TRUE(result.verdict.writes);
    EXPECT_EQ(result.writtenHostPath, ShownPath("/bbs/real/CALLS.BBS"));  // as the host writes it
    // The bytes a real run writes on the same board.
    VirtualFileSystem real;
    MakeBoard(real);
    real.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
    if (c.oldBulletin) real.AddFile("/bbs/real/CALLS.BBS", std::string(5000, 'o'));
    RecordingTerminal terminal;
    RunReport(real, terminal);
    ASSERT_TRUE(result.bulletinBytes.has_value());
    EXPECT_EQ(*result.bulletinBytes, real.Contents("/bbs/real/CALLS.BBS").value_or(""));
    EXPECT_FALSE(host.Contents("/bbs/real/CALLS.BBS").value_or("").starts_with("\x1b"));
  }
}

TEST(BoardFactsTest, AMissingUserFileIsOneTheRunCreatesOnlyWhereItsWalkMadeIt) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    VirtualFileSystem host;
    MakeBoard(host);
    FakeWriteProbe probe;
    if (closed) probe.closed.insert("/bbs");
    const CheckResult result = CheckBoard(host, probe);
    EXPECT_FALSE(result.users.exists);
    EXPECT_EQ(result.users.runCreates, !closed);
    EXPECT_FALSE(host.Contents("/bbs/USERS.DAT").has_value());
  }
}

}  // namespace
}  // namespace orbendale
