// The real program held still by the pause library just before its rename, its temporary
// file named; the test learns that name through a FIFO, then stops the run with a signal.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/end_to_end.h"

namespace orbendale {

class PausedRun {
 public:
  // Starts the run in the directory; without unnamedFiles the temporary file is named from
  // its start.
  PausedRun(const std::string& directory, bool unnamedFiles);
  ~PausedRun();
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  // The temporary file's name once the run holds still; empty when it did not come to that.
  std::string WaitUntilHeld();
  // Sends the signal and waits (bounded) for the end; the wait status, -1 when it still runs.
  int Stop(int signal);

 private:
  TempDirectory control_;
  int reader_ = -1;
  pid_t child_ = -1;
};

}  // namespace orbendale
