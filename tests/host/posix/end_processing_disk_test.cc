// The end of the process: closing what is still open, the report of a failure there, the
// key prompt, and the errors the trap does not take.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "report/end_processing.h"
#include "report/run_report.h"
#include "report/run_unit.h"
#include "support/end_to_end.h"
#include "support/forwarding_file_system.h"
#include "support/recording_terminal.h"

namespace orbendale {
namespace {

const std::string kKey = RecordingTerminal::kKeyMark;
const std::string kPrompt = "\r\nHit any key to return to system" + kKey + "\r\n";

std::string ReportLine(const std::string& message, const std::string& address) {
  return "\r\n" + message + " in line No line number in module DORVEX20 at address " + address +
         "\r\n";
}

// The host's disk under a temporary directory, with faults on chosen files: a close that
// fails with an errno after the handle is released, or an open or read that raises an error.
class FaultyDisk final : public ForwardingFileSystem {
 public:
  explicit FaultyDisk(const TempDirectory& dir)
      : ForwardingFileSystem(HostFileSystem()), dir_(dir) {}

  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    if (auto raise = raiseOnOpen.find(name); raise != raiseOnOpen.end()) {
      RaiseRunError(raise->second);
    }
    int handle = ForwardingFileSystem::OpenAt(directory, name, request);
    if (handle >= 0) names_[handle] = name;
    return handle;
  }
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    if (auto raise = raiseOnRead.find(names_[handle]); raise != raiseOnRead.end()) {
      RaiseRunError(raise->second);
    }
    return ForwardingFileSystem::ReadAt(handle, buffer, size, offset);
  }
  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    const std::string& name = names_[handle];
    ++writeCalls[name];
    if (auto failure = writeFailure.find(name); failure != writeFailure.end()) {
      return -failure->second;
    }
    return ForwardingFileSystem::Write(handle, data, size);
  }
  int Close(int handle) override {
    std::string name = names_[handle];
    names_.erase(handle);
    ++closeCalls[name];
    int result = ForwardingFileSystem::Close(handle);
    auto failure = closeFailure.find(name);
    return failure != closeFailure.end() ? -failure->second : result;
  }
  int WorkingDirectory(std::string* path) override {
    *path = dir_.path();
    return 0;
  }

  std::map<std::string, int> writeFailure;  // name -> errno
  std::map<std::string, int> closeFailure;  // name -> errno
  std::map<std::string, std::uint16_t> raiseOnOpen;
  std::map<std::string, std::uint16_t> raiseOnRead;
  std::map<std::string, int> closeCalls;
  std::map<std::string, int> writeCalls;

 private:
  const TempDirectory& dir_;
  std::map<int, std::string> names_;
};

class EndProcessingTest : public testing::Test {
 protected:
  // A configuration of three lines: the fourth line input fails (62) with DORVEX.CFG open.
  void WriteShortConfig() { dir.Write("DORVEX.CFG", "Board\r\nU\r\nB\r\n"); }

  TempDirectory dir;
  FaultyDisk disk{dir};
  RecordingTerminal terminal;
};

TEST_F(EndProcessingTest, TrappedErrorClosesTheOpenFileSilently) {
  WriteShortConfig();
  EXPECT_EQ(RunReport(disk, terminal), 0);
  EXPECT_EQ(disk.closeCalls["DORVEX.CFG"], 1);
  EXPECT_EQ(terminal.transcript, "");
  EXPECT_EQ(terminal.finishCalls, 1);
}

TEST_F(EndProcessingTest, FailedCloseInTheEndStepIsReportedThenPrompts) {
  WriteShortConfig();
  disk.closeFailure["DORVEX.CFG"] = EIO;
  EXPECT_EQ(RunReport(disk, terminal), 0);
  EXPECT_EQ(terminal.transcript, ReportLine("Device I/O error", "0006:0001") + kPrompt);
  // The failed file was freed by its close: the restarted end step does not try it again.
  EXPECT_EQ(disk.closeCalls["DORVEX.CFG"], 1);
  EXPECT_EQ(terminal.finishCalls, 1);
}

TEST_F(EndProcessingTest, PromptOnlyWhenBothStandardHandlesAreTheConsole) {
  const struct {
    bool stdinIsTerminal;
    bool stdoutIsTerminal;
    bool prompts;
  } cases[] = {
      {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const auto& c : cases) {
    TempDirectory caseDir;
    caseDir.Write("DORVEX.CFG", "Board\r\nU\r\nB\r\n");
    FaultyDisk caseDisk(caseDir);
    caseDisk.closeFailure["DORVEX.CFG"] = EIO;
    RecordingTerminal caseTerminal;
    caseTerminal.stdinIsTerminal = c.stdinIsTerminal;
    caseTerminal.stdoutIsTerminal = c.stdoutIsTerminal;
    EXPECT_EQ(RunReport(caseDisk, caseTerminal), 0);
    std::string report = ReportLine("Device I/O error", "0006:0001");
    // Redirected output receives the banner first; the report ends the output either way.
    ASSERT_GE(caseTerminal.transcript.size(), report.size());
    EXPECT_EQ(caseTerminal.transcript.ends_with(report + kPrompt), c.prompts)
        << c.stdinIsTerminal << c.stdoutIsTerminal;
    EXPECT_EQ(caseTerminal.transcript.ends_with(report), !c.prompts);
  }
}

TEST_F(EndProcessingTest, FatalErrorsEscapeTheTrapAndAreReported) {
  const struct {
    std::uint16_t id;
    bool whileReading;  // raised with DORVEX.CFG open, else by its open
    const char* message;
  } cases[] = {
      {StringSpaceCorrupt, false, "String space corrupt"},
      {OutOfStackSpace, false, "Out of stack space"},
      {StringSpaceCorrupt, true, "String space corrupt"},
      {OutOfStackSpace, true, "Out of stack space"},
  };
  for (const auto& c : cases) {
    TempDirectory caseDir;
    caseDir.Write("DORVEX.CFG", "Board\r\nU\r\nB\r\nend\r\n");
    FaultyDisk caseDisk(caseDir);
    (c.whileReading ? caseDisk.raiseOnRead : caseDisk.raiseOnOpen)["DORVEX.CFG"] = c.id;
    RecordingTerminal caseTerminal;
    EXPECT_EQ(RunReport(caseDisk, caseTerminal), 0);
    // Raised in the configuration phase: its open is step 1, the first line input step 2.
    std::string address = c.whileReading ? "0002:0002" : "0002:0001";
    EXPECT_EQ(caseTerminal.transcript, ReportLine(c.message, address) + kPrompt);
    // The end processing still closes the file that was open.
    EXPECT_EQ(caseDisk.closeCalls["DORVEX.CFG"], c.whileReading ? 1 : 0);
    EXPECT_EQ(caseTerminal.finishCalls, 1);
  }
}

TEST_F(EndProcessingTest, EveryFailedCloseGetsItsReportAndIsTriedOnce) {
  dir.Write("A.DAT", "a");
  dir.Write("B.DAT", "b");
  disk.closeFailure["A.DAT"] = EIO;
  disk.closeFailure["B.DAT"] = EIO;
  {
    FileChannels channels(disk);
    channels.OpenForInput(1, dir.PathOf("A.DAT"));
    channels.OpenForInput(2, dir.PathOf("B.DAT"));
    ErrorState errors;
    errors.trapArmed = true;
    EndProcessing(errors, channels, terminal, kEndStepCloseFiles);
    EXPECT_FALSE(channels.IsOpen(1));
    EXPECT_FALSE(channels.IsOpen(2));
    EXPECT_EQ(errors.currentError, DeviceIoError);
    EXPECT_TRUE(errors.inHandler);
  }
  std::string report = ReportLine("Device I/O error", "0006:0001");
  EXPECT_EQ(terminal.transcript, report + report + kPrompt);
  EXPECT_EQ(disk.closeCalls["A.DAT"], 1);
  EXPECT_EQ(disk.closeCalls["B.DAT"], 1);
}

// An output file whose writes fail with EIO, after a trapped error: closing it in the end
// step fails (its write-out or its close) and is reported once.
TEST_F(EndProcessingTest, OutputFailingInTheEndStepIsReportedOnce) {
  const struct {
    const char* name;
    bool trappedWriteOut;  // the trapped error is a failed write-out, else another error
    bool closeFails;
  } cases[] = {
      {"write-out failed while writing, then the close fails", true, true},
      {"bytes pending, their write-out fails", false, false},
      {"bytes pending, their write-out and the close fail", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory caseDir;
    FaultyDisk caseDisk(caseDir);
    caseDisk.writeFailure["BULL.BBS"] = EIO;
    if (c.closeFails) caseDisk.closeFailure["BULL.BBS"] = EIO;
    RecordingTerminal caseTerminal;
    ErrorState errors;
    errors.trapArmed = true;
    {
      FileChannels channels(caseDisk);
      channels.OpenForOutput(1, "BULL.BBS");
      try {
        StepMark mark(UnitBulletin, 3);
        if (c.trappedWriteOut) {
          channels.WriteText(1, std::string(kOutputBufferSize + 1, 'x'));
        } else {
          channels.WriteText(1, std::string(100, 'x'));
          RaiseRunError(IllegalFunctionCall);
        }
        FAIL() << "no error raised";
      } catch (const RunError& error) {
        EXPECT_EQ(error.id(), c.trappedWriteOut ? DeviceIoError : IllegalFunctionCall);
        EXPECT_EQ(RecordRunError(errors, error), ErrorRoute::Trap);
      }
      errors.currentError = 0;  // the end step
      EndProcessing(errors, channels, caseTerminal, kEndStepCloseFiles);
      EXPECT_FALSE(channels.IsOpen(1));
    }
    EXPECT_EQ(caseTerminal.transcript, ReportLine("Device I/O error", "0006:0001") + kPrompt);
    EXPECT_EQ(caseDisk.writeCalls["BULL.BBS"], 1);
    EXPECT_EQ(caseDisk.closeCalls["BULL.BBS"], 1);
  }
}

TEST_F(EndProcessingTest, NormalEndShowsNothingAndAwaitsNoKey) {
  FileChannels channels(disk);
  ErrorState errors;
  errors.trapArmed = true;
  EndProcessing(errors, channels, terminal, kEndStepCloseFiles);
  EXPECT_EQ(terminal.transcript, "");
  EXPECT_EQ(terminal.finishCalls, 1);
}

}  // namespace
}  // namespace orbendale
