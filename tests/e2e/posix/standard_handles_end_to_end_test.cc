// The real programs started with some of the standard handles 0, 1 and 2 closed, as a careless
// cron or service manager may start them: no file of the run takes one of those numbers (the
// console output would land in it), and while the run works they lead to /dev/null. A
// preloaded shim notes where the three lead at every close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

// Which standard handles the shell closes before it starts the program.
struct ClosedHandles {
  const char* redirections;
  bool closed[3];
};

constexpr ClosedHandles kClosedHandles[] = {
    {"<&- >&- 2>&-", {true, true, true}},
    {">&-", {false, true, false}},
    {"2>&-", {false, false, true}},
};

struct HandlesRun {
  RunResult run;
  std::vector<std::string> notes;  // one line of the shim per close
};

// Runs the program in the directory with the handles closed and the shim preloaded, with the
// EIO shim in front of it when some files are to fail.
HandlesRun RunWithClosedHandles(const std::string& program, const ClosedHandles& handles,
                                const std::string& directory,
                                const std::string& failingFiles = "") {
  TempDirectory logs;
  const std::string log = logs.PathOf("handles.log");
  std::string preload = ORBENDALE_HANDLES_SHIM;
  if (!failingFiles.empty()) preload = std::string(ORBENDALE_EIO_SHIM) + " " + preload;
  const char* asan = std::getenv("ASAN_OPTIONS");
  EnvironmentChanges environment = {
      {"ORBENDALE_HANDLES_LOG", log},
      {"ORBENDALE_EIO_FILES", failingFiles},
      // A sanitized program accepts the shims ahead of its runtime.
      {"ASAN_OPTIONS", (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
  };
  // The shell itself runs without the shims; only the program gets them.
  const std::string script =
      "LD_PRELOAD=\"$1\"; export LD_PRELOAD; exec \"$0\" " + std::string(handles.redirections);
  HandlesRun result;
  result.run = RunCommand({"/bin/sh", "-c", script, program, preload}, directory, environment);
  std::istringstream lines(ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) result.notes.push_back(line);
  return result;
}

// Every note shows each closed handle open on /dev/null for reading and writing, and no
// handle leading into the board's directory.
void ExpectHandlesKeptFromFiles(const HandlesRun& started, const ClosedHandles& handles,
                                const std::string& board) {
  EXPECT_FALSE(started.notes.empty()) << "the program closed nothing, or the shim is not loaded";
  for (const std::string& note : started.notes) {
    std::istringstream words(note);
    for (int fd = 0; fd <= 2; ++fd) {
      std::string word;
      words >> word;
      std::string where = word.substr(word.find('=') + 1);
      EXPECT_EQ(where.find(board), std::string::npos) << "handle " << fd << ": " << note;
      if (handles.closed[fd]) {
        EXPECT_EQ(where, "/dev/null:rw") << "handle " << fd;
      }
    }
  }
}

TEST(StandardHandlesEndToEnd, ARunsFilesNeverTakeAClosedStandardHandle) {
  TempDirectory reference;
  WriteWorkedExampleBoard(reference);
  ASSERT_EQ(RunOrbendale(reference.path()).exitStatus, 0);
  const std::string bulletin = reference.Read("CALLS.BBS");
  for (const ClosedHandles& handles : kClosedHandles) {
    SCOPED_TRACE(handles.redirections);
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    const std::string config = dir.Read("DORVEX.CFG");
    HandlesRun started = RunWithClosedHandles(ORBENDALE_PRELOADABLE_EXE, handles, dir.path());
    EXPECT_EQ(started.run.exitStatus, 0);
    ExpectHandlesKeptFromFiles(started, handles, dir.path());
    EXPECT_GE(started.notes.size(), 3u);  // the configuration, the user file, the bulletin
    if (!handles.closed[1]) {
      EXPECT_EQ(started.run.output, kBanner);
    }
    EXPECT_EQ(dir.Read("DORVEX.CFG"), config);
    EXPECT_EQ(dir.Read("USERS.DAT"), UserFileBytes({5, 7, 9, 1200}));
    EXPECT_TRUE(dir.Read("CALLS.BBS") == bulletin) << "not the bulletin of a clean run";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
  }
}

// The report of a file the end step cannot close is written while that file is still open.
TEST(StandardHandlesEndToEnd, AReportWrittenWhileAFileIsOpenNeverLandsInIt) {
  for (const ClosedHandles& handles : kClosedHandles) {
    SCOPED_TRACE(handles.redirections);
    TempDirectory dir;
    // Three lines: the run stops at the fourth with the configuration still open.
    const std::string config = "Board\r\nU\r\nB\r\n";
    dir.Write("DORVEX.CFG", config);
    HandlesRun started =
        RunWithClosedHandles(ORBENDALE_PRELOADABLE_EXE, handles, dir.path(), "/DORVEX.CFG");
    EXPECT_EQ(started.run.exitStatus, 0);
    ExpectHandlesKeptFromFiles(started, handles, dir.path());
    if (!handles.closed[1]) {
      EXPECT_EQ(started.run.output, kBanner +
                                        "\r\nDevice I/O error in line No line number in module "
                                        "DORVEX20 at address 0006:0001\r\n");
    }
    EXPECT_EQ(dir.Read("DORVEX.CFG"), config);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"DORVEX.CFG"});
  }
}

TEST(StandardHandlesEndToEnd, TheChecksFilesNeverTakeAClosedStandardHandle) {
  for (const ClosedHandles& handles : kClosedHandles) {
    SCOPED_TRACE(handles.redirections);
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    const std::string config = dir.Read("DORVEX.CFG");
    HandlesRun started = RunWithClosedHandles(ORBENDALE_CHECK_EXE, handles, dir.path());
    EXPECT_EQ(started.run.exitStatus, 0) << started.run.errors;
    ExpectHandlesKeptFromFiles(started, handles, dir.path());
    if (!handles.closed[1]) {
      EXPECT_NE(started.run.output.find("Verdict: a run here writes"), std::string::npos)
          << started.run.output;
    }
    EXPECT_EQ(dir.Read("DORVEX.CFG"), config);
    EXPECT_EQ(dir.Read("USERS.DAT"), UserFileBytes({5, 7, 9, 1200}));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT"}));
  }
}

}  // namespace
}  // namespace orbendale
