// The run and the check in this test process on the Windows host, in a board's directory.
#pragma once

#include <windows.h>

#include <string>

#include "check/board_check.h"
#include "host/file_system.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "support/recording_terminal.h"
#include "support/win32/windows_paths.h"

namespace orbendale {

// The run in this process, in the board: what it did.
inline RunRecord RunIn(const std::string& directory) {
  wchar_t saved[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, saved);
  ::SetCurrentDirectoryW(Wide(directory).c_str());
  RecordingTerminal terminal;
  terminal.stdoutIsTerminal = terminal.stdinIsTerminal = false;
  RunRecord record;
  RunReport(HostFileSystem(), terminal, &record);
  ::SetCurrentDirectoryW(saved);
  return record;
}

// The check in this process, in the board: its verdict.
inline Verdict CheckIn(const std::string& directory) {
  wchar_t saved[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, saved);
  ::SetCurrentDirectoryW(Wide(directory).c_str());
  const CheckResult result = CheckBoard(HostFileSystem(), HostWriteProbe());
  ::SetCurrentDirectoryW(saved);
  return result.verdict;
}

}  // namespace orbendale
