// The banner on a real (pseudo) terminal: colours and cursor through control sequences.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

// Runs the program on a fresh pseudo terminal and returns everything it drew.
std::string RunOnTerminal(const std::string& directory, int* exitStatus) {
  struct winsize size = {25, 80, 0, 0};
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(ORBENDALE_EXE, ORBENDALE_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child has gone
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(master);
  return screen;
}

TEST(BannerTerminalTest, TitleYellowAttributionCyanCursorOnRowThree) {
  TempDirectory dir;
  int exitStatus = -1;
  std::string screen = RunOnTerminal(dir.path(), &exitStatus);
  EXPECT_EQ(exitStatus, 0);
  const std::string expected[] = {
      "\x1b[0;37;40m\x1b[2J\x1b[H",                     // cleared light grey on black
      "\x1b[1;1H\x1b[0;93;40mOrbendale v2.0",           // yellow on black, row 1
      "\x1b[2;1H\x1b[0;36;40mUsers-by-calls bulletin",  // cyan on black, row 2
      "\x1b[3;1H",                                      // cursor at the start of row 3
      "\x1b[0m",                                        // attributes reset for the shell
  };
  std::size_t from = 0;
  for (const std::string& piece : expected) {
    std::size_t at = screen.find(piece, from);
    ASSERT_NE(at, std::string::npos)
        << testing::PrintToString(piece) << " in " << testing::PrintToString(screen);
    from = at + piece.size();
  }
  EXPECT_EQ(screen.substr(from), "");
}

}  // namespace
}  // namespace orbendale
