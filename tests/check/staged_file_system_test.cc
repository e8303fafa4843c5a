// The staged file system under a whole run: the run takes the paths it takes on the host,
// the host sees no change at all, and later reads see the staged changes.
#include "check/staged_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "report/run_report.h"
#include "support/fake_write_probe.h"
#include "support/recording_terminal.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

void MakeBoard(VirtualFileSystem& fs, bool withUsers = true) {
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nout/CALLS\r\nend\r\n");
  if (withUsers) fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  fs.AddDirectory("/bbs/out");
  fs.SetWorkingDirectory("/bbs");
}

int Changes(VirtualFileSystem& fs) {
  return fs.Calls(FsOp::Create) + fs.Calls(FsOp::Write) + fs.Calls(FsOp::Truncate) +
         fs.Calls(FsOp::Rename) + fs.Calls(FsOp::Remove) + fs.Calls(FsOp::SetModeAndOwner);
}

bool Holds(const StagedFileSystem& staged, StagedChange::Kind kind, const std::string& path) {
  for (const StagedChange& change : staged.Changes()) {
    if (change.kind == kind && (change.path == path || change.to == path)) return true;
  }
  return false;
}

// A whole run on the staged file system, with no console; its record.
RunRecord RunStaged(StagedFileSystem& staged) {
  RecordingTerminal terminal;
  terminal.stdoutIsTerminal = terminal.stdinIsTerminal = false;
  RunRecord record;
  RunReport(staged, terminal, &record);
  return record;
}

// The bulletin a real run writes on the same board.
std::string DirectRun(bool closedOut, bool oldBulletin) {
  VirtualFileSystem fs;
  MakeBoard(fs);
  if (oldBulletin) fs.AddFile("/bbs/out/CALLS.BBS", std::string(5000, 'o'));
  if (closedOut) fs.AddDirectory("/bbs/out", 0555);
  RecordingTerminal terminal;
  RunReport(fs, terminal);
  return fs.Contents("/bbs/out/CALLS.BBS").value_or("");
}

TEST(StagedFileSystemTest, RunWritesTheSameBulletinInMemoryAndNothingOnTheHost) {
  struct Case {
    bool closedOut;  // no new file can be made in out/: written in place
    bool oldBulletin;
  };
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.closedOut << c.oldBulletin);
    VirtualFileSystem host;
    MakeBoard(host);
    if (c.oldBulletin) host.AddFile("/bbs/out/CALLS.BBS", std::string(5000, 'o'));
    FakeWriteProbe probe;
    if (c.closedOut) probe.closed.insert("/bbs/out");
    StagedFileSystem staged(host, probe);
    const RunRecord record = RunStaged(staged);

    EXPECT_FALSE(record.failed) << record.errorId;
    EXPECT_EQ(Changes(host), 0);
    EXPECT_EQ(host.Contents("/bbs/out/CALLS.BBS"),
              c.oldBulletin ? std::optional<std::string>(std::string(5000, 'o')) : std::nullopt);
    const std::string expected = DirectRun(c.closedOut, c.oldBulletin);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(staged.StagedContents("/bbs/out/CALLS.BBS"), expected);
    EXPECT_EQ(Holds(staged, StagedChange::Kind::Rename, "/bbs/out/CALLS.BBS"), !c.closedOut);
    // The bulletin's own name is opened for writing first, whichever way it is then written.
    EXPECT_EQ(Holds(staged, StagedChange::Kind::OpenForWriting, "/bbs/out/CALLS.BBS"),
              c.oldBulletin);
    // Later reads see the staged state: the bulletin's size, no temporary file left.
    FileStatus status;
    ASSERT_EQ(staged.PathStatus("/bbs/out/CALLS.BBS", true, &status), 0);
    EXPECT_EQ(status.size, static_cast<std::int64_t>(expected.size()));
    std::vector<std::string> names;
    ASSERT_EQ(staged.ReadDirectory("/bbs/out", &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
  }
}

TEST(StagedFileSystemTest, MissingUserFileIsCreatedInMemoryOnly) {
  VirtualFileSystem host;
  MakeBoard(host, false);
  FakeWriteProbe probe;
  StagedFileSystem staged(host, probe);
  const RunRecord record = RunStaged(staged);
  EXPECT_TRUE(record.failed);
  EXPECT_EQ(record.errorId, Overflow);
  EXPECT_TRUE(Holds(staged, StagedChange::Kind::Create, "/bbs/USERS.DAT"));
  EXPECT_FALSE(host.Exists("/bbs/USERS.DAT"));
  EXPECT_EQ(staged.StagedContents("/bbs/USERS.DAT"), "");
  EXPECT_EQ(Changes(host), 0);
}

TEST(StagedFileSystemTest, RefusalsAreTheHostsAnswers) {
  VirtualFileSystem host;
  MakeBoard(host);
  FakeWriteProbe probe;
  probe.closed.insert("/bbs/out");
  StagedFileSystem staged(host, probe);
  EXPECT_EQ(staged.Open("/bbs/out/NEW.BBS", OpenRequest{FileAccess::Write, true}), -EACCES);
  EXPECT_EQ(staged.Open("/bbs/nodir/NEW.BBS", OpenRequest{FileAccess::Write, true}), -ENOENT);
  EXPECT_EQ(staged.Open("/bbs/USERS.DAT", OpenRequest{FileAccess::Write, true, true}), -EEXIST);
  EXPECT_EQ(staged.Open("/bbs/out", OpenRequest{FileAccess::Write}), -EISDIR);
  EXPECT_EQ(staged.Remove("/bbs/out/CALLS.BBS"), -ENOENT);
  // A removal shows in later reads and leaves the host's file.
  ASSERT_EQ(staged.Remove("/bbs/USERS.DAT"), 0);
  FileStatus status;
  EXPECT_EQ(staged.PathStatus("/bbs/USERS.DAT", true, &status), -ENOENT);
  EXPECT_TRUE(host.Exists("/bbs/USERS.DAT"));
  EXPECT_EQ(Changes(host), 0);
}

TEST(StagedFileSystemTest, HostFileHeldByAnotherProgramIsNotReplaced) {
  VirtualFileSystem host;
  MakeBoard(host);
  host.AddFile("/bbs/out/CALLS.BBS", "old");
  FakeWriteProbe probe;
  probe.held.insert("/bbs/out/CALLS.BBS");
  StagedFileSystem staged(host, probe);
  int handle = staged.Open("/bbs/out/NEW.TMP", OpenRequest{FileAccess::Write, true, true});
  ASSERT_GE(handle, 0);
  ASSERT_EQ(staged.Close(handle), 0);
  EXPECT_EQ(staged.Rename("/bbs/out/NEW.TMP", "/bbs/out/CALLS.BBS"), -EBUSY);
  // A file made in memory is no other program's: it is replaced without asking.
  probe.held.insert("/bbs/out/NEW.TMP");
  ASSERT_EQ(staged.Rename("/bbs/USERS.DAT", "/bbs/out/NEW.TMP"), 0);
  EXPECT_EQ(staged.StagedContents("/bbs/out/CALLS.BBS"), std::nullopt);
  EXPECT_EQ(Changes(host), 0);
}

// The check must meet the names the run meets: a host that reserves device names refuses
// them under the staged file system too, before anything is opened.
TEST(StagedFileSystemTest, TheHostsReservedDeviceNamesStopTheRunAsOnTheHost) {
  VirtualFileSystem host;
  MakeBoard(host);
  host.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nout/NUL\r\nend\r\n");
  host.SetTraits(HostTraits{.reservedDeviceNames = true});
  FakeWriteProbe probe;
  StagedFileSystem staged(host, probe);
  const RunRecord record = RunStaged(staged);
  EXPECT_TRUE(record.failed);
  EXPECT_EQ(record.errorId, DeviceUnavailable);
  for (const StagedChange& change : staged.Changes())
    EXPECT_FALSE(change.path.starts_with("/bbs/out"));
}

}  // namespace
}  // namespace orbendale
