/*
 * Lets a test act as the user at the master side of a pseudo terminal. The constructor holds the
 * child on a pipe until early keys are queued; then ReadUntil, AwaitKeyWait and Type alternate as
 * the test needs, and Finish reads what is left and reaps the child. What is read gathers in
 * output. Running keeps the end of the child in status_ and exited_, so that a reaped child is not
 * waited for or killed again.
 */
#include "support/terminal_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace orbendale {

using namespace std::chrono_literals;

TerminalRun::TerminalRun(const std::string& directory, const EnvironmentChanges& environment,
                         std::string_view earlyKeys, const char* argument) {
  // The child waits for a byte on this pipe before it starts the program.
  int go[2];
  if (::pipe(go) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  // 25 rows of 80 columns; the sizes in pixels are left at 0.
  struct winsize size = {25, 80, 0, 0};
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    ::close(go[1]);
    char byte;
    // The child has closed its copy of the write end, so it reads the end of file and leaves if
    // the test goes away without sending the byte.
    if (::read(go[0], &byte, 1) != 1) ::_exit(127);
    ::close(go[0]);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : environment) {
      if (value) {
        ::putenv(::strdup(EnvironmentEntry(name, *value).c_str()));  // the child's own copy
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::execl(ORBENDALE_PRELOADABLE_EXE, ORBENDALE_EXE, argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(go[0]);
  if (child_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    ::close(go[1]);
    return;
  }
  ::tcgetattr(master_, &before);
  if (!earlyKeys.empty()) {
    Type(earlyKeys);
    // The terminal echoes keys as it takes them in: once the echo is back, they wait in its
    // input queue.
    if (ReadUntil(std::string(earlyKeys), 10s)) output.clear();
  }
  if (::write(go[1], "g", 1) != 1) ADD_FAILURE() << "cannot start the program";
  ::close(go[1]);
}

TerminalRun::~TerminalRun() {
  if (child_ > 0 && !exited_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void TerminalRun::Type(std::string_view keys) {
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool TerminalRun::ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The whole of output is searched, so the text may arrive in pieces, but one drawn earlier
  // matches at once; clear output first to wait for a fresh one.
  while (output.find(text) == std::string::npos) {
    if (!ReadSome(50)) {
      ADD_FAILURE() << "the program ended before it drew " << testing::PrintToString(text);
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no " << testing::PrintToString(text) << " within " << limit.count()
                    << " ms";
      return false;
    }
  }
  return true;
}

bool TerminalRun::AwaitKeyWait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    struct termios now {};
    // Raw mode alone does not show that the program has come to its read. Nothing is taken from
    // the terminal here, so new drawing reaches output with the next ReadUntil or Finish.
    if (::tcgetattr(master_, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0 &&
        ReadingStandardInput()) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not wait for a key within " << limit.count() << " ms";
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "the program ended without waiting for a key";
  return false;
}

bool TerminalRun::Running() {
  if (!exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
  return !exited_;
}

int TerminalRun::Finish(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Output is drained before the wait for the exit, as a program blocked on a full terminal would
  // not end. Both loops share one deadline.
  while (ReadSome(50) && std::chrono::steady_clock::now() < deadline) {
  }
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  if (!exited_) {
    ADD_FAILURE() << "the program still ran after " << limit.count() << " ms";
    return -1;
  }
  ::tcgetattr(master_, &after);
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool TerminalRun::ReadSome(int timeoutMs) {
  struct pollfd ready = {master_, POLLIN, 0};
  // No data in time, or an interrupted poll, still counts as an open terminal.
  if (::poll(&ready, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;  // EIO once the program has gone
  output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TerminalRun::ReadingStandardInput() {
  // While the process sleeps in a system call, the kernel shows its number and arguments:
  // "<number> <fd> ...", else "running". A kernel that shows nothing leaves the raw mode as
  // the only sign.
  std::ifstream file("/proc/" + std::to_string(child_) + "/syscall");
  if (!file) return true;
  std::string number, fd;
  // "running" fills number but leaves fd missing, so the answer is false; a file that opens but
  // yields nothing tells nothing, so the answer is true.
  if (!(file >> number >> fd)) return number.empty();
  // The call number is decimal and the arguments are hexadecimal: on x86-64 a read of standard
  // input begins "0 0x0".
  return std::strtol(number.c_str(), nullptr, 10) == SYS_read &&
         std::strtoul(fd.c_str(), nullptr, 16) == STDIN_FILENO;
}

}  // namespace orbendale
