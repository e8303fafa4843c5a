// The run driver: banner, the five phases in order, and the error trap that sends any
// failure straight to the end of the run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/file_system.h"
#include "host/terminal.h"
#include "report/report_state.h"
#include "runtime/errors/error_state.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/host_walk.h"

namespace orbendale {

inline constexpr const char kTitleLine[] = "Orbendale v2.0";
inline constexpr const char kAttributionLine[] = "Users-by-calls bulletin for the board";

// Arms the trap: from here on an ordinary error ends the run at its end step.
void SetErrorTrap(ErrorState& errors);

// What a run did, for a caller that watches it (the configuration check): the state the
// phases left behind and the error that ended the run, if one did.
struct RunRecord {
  ReportConfig config;  // the lines read before any failure
  RangeTable ranges;
  CallStats stats;
  bool failed = false;
  std::uint16_t errorId = 0;  // as raised: class byte and number
  StepLocation where;
  // Why the walk of a name refused it, when that ended the run (reason None otherwise).
  WalkRefusalDetail refusal;
  // Set by the caller: keep every walk of the run's opens in walks, in order, each holding
  // its directory until the record lets it go (the run's file system must outlive that).
  bool keepWalks = false;
  std::vector<WalkRecord> walks;
};

// Runs the whole report on the given host; returns the process exit status, always 0. With a
// record, also says what the run did.
int RunReport(FileSystem& fileSystem, Terminal& terminal, RunRecord* record = nullptr);

}  // namespace orbendale
