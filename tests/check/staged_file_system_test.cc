// The staged file system under a whole run: the run takes the paths it takes on the host,
// the host sees no change at all, and later reads see the staged changes.
#include "check/staged_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "report/run_report.h"
#include "support/fake_write_probe.h"
#include "support/forwarding_file_system.h"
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
    const int out = staged.HoldDirectory("/bbs/out");
    ASSERT_GE(out, 0);
    FileStatus status;
    ASSERT_EQ(staged.StatusAt(out, "CALLS.BBS", &status), 0);
    EXPECT_EQ(status.size, static_cast<std::int64_t>(expected.size()));
    std::vector<std::string> names;
    ASSERT_EQ(staged.ReadDirectoryAt(out, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"});
    EXPECT_EQ(staged.Close(out), 0);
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
  host.AddSymlink("/bbs/LINK.DAT", "USERS.DAT");
  FakeWriteProbe probe;
  probe.closed.insert("/bbs/out");
  StagedFileSystem staged(host, probe);
  const int bbs = staged.HoldDirectory("/bbs");
  const int out = staged.HoldDirectory("/bbs/out");
  ASSERT_GE(bbs, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(staged.OpenAt(out, "NEW.BBS", OpenRequest{FileAccess::Write, true}), -EACCES);
  EXPECT_EQ(staged.HoldDirectory("/bbs/nodir"), -ENOENT);
  EXPECT_EQ(staged.HoldDirectory("/bbs/USERS.DAT"), -ENOTDIR);
  EXPECT_EQ(staged.OpenAt(bbs, "USERS.DAT", OpenRequest{FileAccess::Write, true, true}), -EEXIST);
  EXPECT_EQ(staged.OpenAt(bbs, "out", OpenRequest{FileAccess::Write}), -EISDIR);
  // A link is never followed by an open, for reading or writing.
  EXPECT_EQ(staged.OpenAt(bbs, "LINK.DAT", OpenRequest{}), -ELOOP);
  EXPECT_EQ(staged.OpenAt(bbs, "LINK.DAT", OpenRequest{FileAccess::Write}), -ELOOP);
  EXPECT_EQ(staged.RemoveAt(out, "CALLS.BBS"), -ENOENT);
  // A removal shows in later reads and leaves the host's file.
  ASSERT_EQ(staged.RemoveAt(bbs, "USERS.DAT"), 0);
  FileStatus status;
  EXPECT_EQ(staged.StatusAt(bbs, "USERS.DAT", &status), -ENOENT);
  EXPECT_EQ(staged.OpenEntryAt(bbs, "USERS.DAT", &status), -ENOENT);
  EXPECT_TRUE(host.Exists("/bbs/USERS.DAT"));
  EXPECT_EQ(Changes(host), 0);
  staged.Close(bbs);
  staged.Close(out);
}

TEST(StagedFileSystemTest, HostFileHeldByAnotherProgramIsNotReplaced) {
  VirtualFileSystem host;
  MakeBoard(host);
  host.AddFile("/bbs/out/CALLS.BBS", "old");
  FakeWriteProbe probe;
  probe.held.insert("/bbs/out/CALLS.BBS");
  StagedFileSystem staged(host, probe);
  const int out = staged.HoldDirectory("/bbs/out");
  for (const char* name : {"NEW.TMP", "OTHER.TMP"}) {
    int handle = staged.OpenAt(out, name, OpenRequest{FileAccess::Write, true, true});
    ASSERT_GE(handle, 0);
    ASSERT_EQ(staged.Close(handle), 0);
  }
  EXPECT_EQ(staged.RenameAt(out, "NEW.TMP", "CALLS.BBS"), -EBUSY);
  // A file made in memory is no other program's: it is replaced without asking.
  probe.held.insert("/bbs/out/NEW.TMP");
  ASSERT_EQ(staged.RenameAt(out, "OTHER.TMP", "NEW.TMP"), 0);
  EXPECT_EQ(staged.StagedContents("/bbs/out/CALLS.BBS"), std::nullopt);
  EXPECT_EQ(staged.StagedContents("/bbs/out/NEW.TMP"), "");
  EXPECT_EQ(Changes(host), 0);
  staged.Close(out);
}

// A handle stands for the directory it opened, not for its path: after another user swaps
// the directory for another one, what is staged through the handle stays in the directory
// opened, and two ways to one directory meet the same staged changes.
TEST(StagedFileSystemTest, ChangesAreStagedInTheDirectoryTheHandleHolds) {
  VirtualFileSystem host;
  MakeBoard(host);
  host.AddFile("/bbs/out/CALLS.BBS", "old");
  host.AddDirectory("/bbs/evil");
  FakeWriteProbe probe;
  StagedFileSystem staged(host, probe);
  const int out = staged.HoldDirectory("/bbs/out");
  ASSERT_GE(out, 0);
  host.SwapEntries("/bbs/out", "/bbs/evil");
  FileStatus status;
  EXPECT_EQ(staged.StatusAt(out, "CALLS.BBS", &status), 0) << "the directory opened";
  int handle = staged.OpenAt(out, "NEW.BBS", OpenRequest{FileAccess::Write, true, true});
  ASSERT_GE(handle, 0);
  ASSERT_EQ(staged.Write(handle, "new", 3), 3);
  ASSERT_EQ(staged.Close(handle), 0);
  ASSERT_EQ(staged.RemoveAt(out, "CALLS.BBS"), 0);

  std::vector<std::string> names;
  const int nowOut = staged.HoldDirectory("/bbs/out");  // the other directory now
  ASSERT_EQ(staged.ReadDirectoryAt(nowOut, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{});
  const int moved = staged.HoldDirectory("/bbs/evil/../evil");  // the one opened, by ".."
  ASSERT_EQ(staged.ReadDirectoryAt(moved, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"NEW.BBS"});
  EXPECT_EQ(staged.StagedContentsAt(moved, "NEW.BBS"), "new");
  ASSERT_GE(staged.OpenEntryAt(moved, "NEW.BBS", &status), 0);
  EXPECT_EQ(status.size, 3);
  EXPECT_EQ(host.Contents("/bbs/evil/CALLS.BBS"), "old");
  EXPECT_EQ(Changes(host), 0);
}

// The check never waits and never writes: it opens host files for reading only, always
// without waiting, a link never followed; a FIFO opened for writing alone is answered by
// the setting, as the kernel would answer with a reader there or none.
class OpenRecorder final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    requests.push_back(request);
    return ForwardingFileSystem::OpenAt(directory, name, request);
  }
  int Open(const std::string& path, const OpenRequest& request) override {
    requests.push_back(request);
    return ForwardingFileSystem::Open(path, request);
  }
  // The bulletin is a FIFO.
  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    int rc = ForwardingFileSystem::StatusAt(directory, name, status);
    if (rc == 0 && name == "CALLS.BBS") AsFifo(status);
    return rc;
  }
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    int rc = ForwardingFileSystem::OpenEntryAt(directory, name, status);
    if (rc >= 0 && name == "CALLS.BBS") AsFifo(status);
    return rc;
  }
  static void AsFifo(FileStatus* status) {
    status->isRegular = false;
    status->typeBits = 0010000;
    status->mode = 0666;
    status->size = 0;
  }
  std::vector<OpenRequest> requests;
};

TEST(StagedFileSystemTest, TheHostIsOpenedForReadingOnlyAndNeverWaitedFor) {
  VirtualFileSystem disk;
  MakeBoard(disk);
  disk.AddFile("/bbs/out/CALLS.BBS", "");
  OpenRecorder host(disk);
  FakeWriteProbe probe;
  for (bool readers : {false, true}) {
    SCOPED_TRACE(readers ? "a reader" : "no reader");
    StagedFileSystem staged(host, probe);
    staged.AssumeFifoReaders(readers);
    const RunRecord record = RunStaged(staged);
    EXPECT_EQ(record.failed, !readers);
    EXPECT_EQ(record.errorId, readers ? 0 : DeviceUnavailable);
    // The user file was opened for reading and writing, and read through its own handle.
    EXPECT_TRUE(Holds(staged, StagedChange::Kind::OpenForWriting, "/bbs/USERS.DAT"));
    EXPECT_EQ(Holds(staged, StagedChange::Kind::Write, "/bbs/out/CALLS.BBS"), readers);
  }
  ASSERT_FALSE(host.requests.empty());
  for (const OpenRequest& request : host.requests) {
    EXPECT_EQ(request.access, FileAccess::Read);
    EXPECT_TRUE(request.nonBlocking);
    EXPECT_FALSE(request.create);
  }
  EXPECT_EQ(Changes(disk), 0);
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
