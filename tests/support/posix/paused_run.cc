/*
 * Starts the preloadable program in a child process and controls it through a FIFO and signals.
 * The constructor opens the FIFO before it forks, WaitUntilHeld reads the name from it, and Stop
 * sends the signal and reaps the child. A failed step leaves reader_ or child_ at -1, which
 * WaitUntilHeld answers with an empty name.
 */
#include "support/paused_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orbendale {

using namespace std::chrono_literals;

PausedRun::PausedRun(const std::string& directory, bool unnamedFiles) {
  const std::string ready = control_.PathOf("ready");
  if (::mkfifo(ready.c_str(), 0600) != 0) return;
  // Without O_NONBLOCK this open would wait for a writer, and the child is not yet started.
  reader_ = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0) return;
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer stops a program when its runtime is not loaded first, as can happen with a
  // preload; this turns that check off.
  const std::string asanOptions =
      (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  child_ = ::fork();
  if (child_ != 0) return;
  ::setsid();
  if (::chdir(directory.c_str()) != 0) ::_exit(127);
  std::freopen("/dev/null", "r", stdin);
  std::freopen("/dev/null", "w", stdout);
  ::setenv("LD_PRELOAD", ORBENDALE_PAUSE_SHIM, 1);
  ::setenv("ORBENDALE_PAUSE_READY", ready.c_str(), 1);
  ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  if (!unnamedFiles) ::setenv("ORBENDALE_NO_UNNAMED", "1", 1);
  ::execl(ORBENDALE_PRELOADABLE_EXE, ORBENDALE_PRELOADABLE_EXE, static_cast<char*>(nullptr));
  ::_exit(127);
}

PausedRun::~PausedRun() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (reader_ >= 0) ::close(reader_);
}

std::string PausedRun::WaitUntilHeld() {
  if (child_ < 0 || reader_ < 0) return "";
  pollfd ready{reader_, POLLIN, 0};
  if (::poll(&ready, 1, 30000) != 1) return "";
  char name[256];
  ssize_t n = ::read(reader_, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : "";
}

int PausedRun::Stop(int signal) {
  ::kill(child_, signal);
  int status = -1;
  for (int i = 0; i < 30000 && ::waitpid(child_, &status, WNOHANG) == 0; ++i) {
    status = -1;
    std::this_thread::sleep_for(1ms);
  }
  // A reaped child's number may be reused, so the destructor must not signal it.
  if (status != -1) child_ = -1;
  return status;
}

}  // namespace orbendale
