// A run of the program's code in a child process in a board's directory, for the
// end-to-end tests that compare what the check says with what a run does.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/file_system.h"
#include "report/run_report.h"
#include "support/recording_terminal.h"

namespace orbendale {

// The error a real run on the disk stops at, 0 when it writes the bulletin: the run's own
// record, from a run of the program's code in a child process in the board's directory, as
// the user nobody when the board says so.
inline int RealRunErrorIn(const std::string& directory, bool unprivileged = false) {
  int result[2];
  if (::pipe(result) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                         ::setresuid(65534, 65534, 65534) != 0)) {
      ::_exit(1);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(1);
    RecordingTerminal terminal;
    RunRecord record;
    RunReport(HostFileSystem(), terminal, &record);
    int error = record.failed ? record.errorId & 0xFF : 0;
    (void)!::write(result[1], &error, sizeof error);
    ::_exit(0);
  }
  ::close(result[1]);
  int error = -1;
  if (::read(result[0], &error, sizeof error) != sizeof error) error = -1;
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  return error;
}

}  // namespace orbendale
