// The real program on a failing disk: a file that cannot be closed in the end step is
// reported on standard output, with the key prompt only on the console. The disk fails
// through a preloaded shim that makes write() and close() of chosen files fail with EIO.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>

#include "support/end_to_end.h"
#include "support/terminal_run.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

const std::string kPromptText = "Hit any key to return to system";
// The report of an EIO failure, its location's digits masked.
const std::string kDeviceIoReport =
    "\r\nDevice I/O error in line No line number in module DORVEX20 at address ssss:oooo\r\n";

// The bytes with the location after every " at address " masked as ssss:oooo when it is
// four and four upper-case hexadecimal digits; the numbers are the program's own.
std::string MaskAddresses(std::string bytes) {
  const std::string mark = " at address ";
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at)) {
    at += mark.size();
    if (bytes.size() < at + 9 || bytes[at + 4] != ':') continue;
    bool digits = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 7, 8}) digits = digits && hex(bytes[at + i]);
    if (digits) bytes.replace(at, 9, "ssss:oooo");
  }
  return bytes;
}

// The environment that preloads the shim and makes the given files fail.
EnvironmentChanges FailingDisk(const std::string& entries) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {
      {"LD_PRELOAD", ORBENDALE_EIO_SHIM},
      {"ORBENDALE_EIO_FILES", entries},
      // A sanitized program accepts the shim ahead of its runtime.
      {"ASAN_OPTIONS", (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
  };
}

// A configuration of three lines: the run fails at the fourth line input with DORVEX.CFG
// still open, so the end step has to close it.
void WriteShortConfig(const TempDirectory& dir) { dir.Write("DORVEX.CFG", "Board\r\nU\r\nB\r\n"); }

// A board whose bulletin goes to the directory OUT.
void WriteBoard(const TempDirectory& dir) {
  WriteConfig(dir, "", "OUT/BULL");
  dir.MakeDirectory("OUT");
  std::vector<std::int16_t> calls;
  for (int i = 0; i < 40; ++i) calls.push_back(static_cast<std::int16_t>(i * 37 % 1200));
  dir.Write("USERS.DAT", UserFileBytes(calls));
}

// Bulletin writes and closes fail, and so does any temporary file beside the bulletin.
std::string FailingBulletin(const TempDirectory& dir) { return ".BBS:" + dir.PathOf("OUT") + "/"; }

// The location unmasked: the end step's closing of the files is step 0006:0001.
TEST(FatalReportEndToEnd, FailedCloseInEndStepIsReportedWithoutPromptWhenRedirected) {
  TempDirectory dir;
  WriteShortConfig(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk("/DORVEX.CFG"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner +
                            "\r\nDevice I/O error in line No line number in module DORVEX20 at "
                            "address 0006:0001\r\n");
}

TEST(FatalReportEndToEnd, ShimLeavesOtherFilesAlone) {
  TempDirectory dir;
  WriteShortConfig(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk("/OTHER.CFG:" + dir.PathOf("OUT") + "/"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
}

TEST(FatalReportEndToEnd, BulletinWriteAndCloseFailWithEio) {
  TempDirectory dir;
  WriteBoard(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk(FailingBulletin(dir)));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(MaskAddresses(run.output), kBanner + kDeviceIoReport);
}

// What a terminal shows of bytes written with line ends translated (NL shown as CR NL).
std::string AsShown(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

void ExpectSameSettings(const struct termios& before, const struct termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_cc[VMIN], after.c_cc[VMIN]);
  EXPECT_EQ(before.c_cc[VTIME], after.c_cc[VTIME]);
}

// The report, then the prompt; a key typed early does not answer it, a fresh one does.
void ExpectPromptAnsweredByFreshKey(const std::string& directory,
                                    const EnvironmentChanges& environment, const std::string& key) {
  TerminalRun run(directory, environment, "x");  // typed ahead, before the program starts
  ASSERT_TRUE(run.ReadUntil(kPromptText, 20s)) << testing::PrintToString(run.output);
  ASSERT_TRUE(run.AwaitKeyWait(10s)) << "no wait for a key, or the early key answered it";
  run.Type(key);
  EXPECT_EQ(run.Finish(20s), 0);

  std::size_t prompt = run.output.find(kPromptText);
  std::string beforePrompt = MaskAddresses(run.output.substr(0, prompt));
  EXPECT_TRUE(beforePrompt.ends_with(AsShown(kDeviceIoReport + "\r\n")))
      << testing::PrintToString(beforePrompt);
  // The answering key is not echoed; the prompt's line ends.
  std::string tail = run.output.substr(prompt + kPromptText.size());
  EXPECT_TRUE(tail.starts_with(AsShown("\r\n"))) << testing::PrintToString(tail);
  EXPECT_EQ(tail.find(key), std::string::npos) << testing::PrintToString(tail);
  EXPECT_EQ(tail.find("^C"), std::string::npos) << testing::PrintToString(tail);
  ExpectSameSettings(run.before, run.after);
}

TEST(FatalReportTerminal, FailedCloseInEndStepPromptsForAFreshKey) {
#if defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user /proc/PID/syscall gives the emulator's system calls, so "
                  "the wait for a key cannot be seen";
#endif
  for (const std::string key : {"k", "\x03"}) {
    SCOPED_TRACE(testing::PrintToString(key));
    TempDirectory dir;
    WriteShortConfig(dir);
    ExpectPromptAnsweredByFreshKey(dir.path(), FailingDisk("/DORVEX.CFG"), key);
  }
}

TEST(FatalReportTerminal, BulletinWriteAndCloseFailWithEio) {
#if defined(ORBENDALE_EMULATOR)
  GTEST_SKIP() << "under qemu-user /proc/PID/syscall gives the emulator's system calls, so "
                  "the wait for a key cannot be seen";
#endif
  TempDirectory dir;
  WriteBoard(dir);
  ExpectPromptAnsweredByFreshKey(dir.path(), FailingDisk(FailingBulletin(dir)), "k");
}

TEST(FatalReportTerminal, TrappedErrorEndsWithoutPrompt) {
  TempDirectory dir;
  WriteShortConfig(dir);
  TerminalRun run(dir.path(), {});
  EXPECT_EQ(run.Finish(20s), 0);
  EXPECT_EQ(run.output.find(kPromptText), std::string::npos);
  EXPECT_EQ(run.output.find("error"), std::string::npos);
}

}  // namespace
}  // namespace orbendale
