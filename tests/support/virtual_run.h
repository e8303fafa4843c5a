// A whole run of the report on the in-memory host, for the tests of what a run decides.
#pragma once

#include <gtest/gtest.h>

#include "report/run_report.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {

// The error that ended the run (0: none); the run itself ends with status 0, every handle
// closed and no temporary file named.
inline int RunOnVirtual(VirtualFileSystem& fs, RunRecord* record = nullptr) {
  VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
  RunRecord own;
  RunRecord& r = record != nullptr ? *record : own;
  EXPECT_EQ(RunReport(fs, terminal, &r), 0);
  EXPECT_EQ(fs.OpenHandles(), 0);
  EXPECT_EQ(fs.TemporaryName(), "");
  return r.failed ? r.errorId & 0xFF : 0;
}

}  // namespace orbendale
