// The real program on a failing disk: a file that cannot be closed in the end step is
// reported on standard output, with the key prompt only on the console. The disk fails
// through a preloaded shim that makes write() and close() of chosen files fail with EIO.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

const std::string kBanner = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";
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

// A board whose bulletin goes to the directory OUT; returns the bulletin's directory as the
// program wrote it, or "" when the program writes no bulletin.
std::string WriteBoard(const TempDirectory& dir) {
  WriteConfig(dir, "", "OUT/BULL");
  dir.MakeDirectory("OUT");
  std::vector<std::int16_t> calls;
  for (int i = 0; i < 40; ++i) calls.push_back(static_cast<std::int16_t>(i * 37 % 1200));
  dir.Write("USERS.DAT", UserFileBytes(calls));
  return "OUT";
}

// Whether this build writes the bulletin: a run on a sound disk leaves a .BBS file.
bool BulletinIsWritten() {
  TempDirectory dir;
  WriteBoard(dir);
  RunOrbendale(dir.path());
  for (const std::string& name : dir.List()) {
    if (name.ends_with(".BBS")) return true;
  }
  return false;
}

// Bulletin writes and closes fail, and so does any temporary file beside the bulletin.
std::string FailingBulletin(const TempDirectory& dir) { return ".BBS:" + dir.PathOf("OUT") + "/"; }

TEST(FatalReportEndToEnd, FailedCloseInEndStepIsReportedWithoutPromptWhenRedirected) {
  TempDirectory dir;
  WriteShortConfig(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk("/DORVEX.CFG"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(MaskAddresses(run.output), kBanner + kDeviceIoReport);
}

TEST(FatalReportEndToEnd, ShimLeavesOtherFilesAlone) {
  TempDirectory dir;
  WriteShortConfig(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk("/OTHER.CFG:" + dir.PathOf("OUT") + "/"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
}

TEST(FatalReportEndToEnd, BulletinWriteAndCloseFailWithEio) {
  if (!BulletinIsWritten()) GTEST_SKIP() << "this build writes no bulletin yet";
  TempDirectory dir;
  WriteBoard(dir);
  RunResult run = RunOrbendale(dir.path(), FailingDisk(FailingBulletin(dir)));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(MaskAddresses(run.output), kBanner + kDeviceIoReport);
}

// The program on a fresh pseudo terminal, standard input and output both on it.
class TerminalRun {
 public:
  TerminalRun(const std::string& directory, const EnvironmentChanges& environment) {
    struct winsize size = {25, 80, 0, 0};
    child_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      for (const auto& [name, value] : environment) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
      ::execl(ORBENDALE_PRELOADABLE_EXE, ORBENDALE_EXE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::tcgetattr(master_, &before);
  }

  ~TerminalRun() {
    if (child_ > 0 && !exited_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void Type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the program draws until it holds the text; false when time runs out first.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(50)) return false;
    }
    return true;
  }

  // Waits until the terminal is in raw mode (no line editing, no echo); false when the
  // program ends first.
  bool AwaitRawMode(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
      struct termios now {};
      if (::tcgetattr(master_, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  bool Running() {
    if (!exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    return !exited_;
  }

  // Reads to the end of the output and returns the exit status, -1 when the process did
  // not exit normally within the limit.
  int Finish(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadSome(50) && std::chrono::steady_clock::now() < deadline) {
    }
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    if (!exited_) return -1;
    ::tcgetattr(master_, &after);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string output;
  struct termios before {};
  struct termios after {};

 private:
  // False once the terminal is closed by the program's end.
  bool ReadSome(int timeoutMs) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;  // EIO once the program has gone
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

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
  TerminalRun run(directory, environment);
  run.Type("x");  // before the prompt
  ASSERT_TRUE(run.ReadUntil(kPromptText, 20s)) << testing::PrintToString(run.output);
  ASSERT_TRUE(run.AwaitRawMode(10s)) << "no wait for a key, or the early key answered it";
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(run.Running()) << "the key typed before the prompt answered it";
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
  for (const std::string key : {"k", "\x03"}) {
    SCOPED_TRACE(testing::PrintToString(key));
    TempDirectory dir;
    WriteShortConfig(dir);
    ExpectPromptAnsweredByFreshKey(dir.path(), FailingDisk("/DORVEX.CFG"), key);
  }
}

TEST(FatalReportTerminal, BulletinWriteAndCloseFailWithEio) {
  if (!BulletinIsWritten()) GTEST_SKIP() << "this build writes no bulletin yet";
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
