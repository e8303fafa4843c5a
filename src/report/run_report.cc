#include "report/run_report.h"

#include <new>

#include "report/bulletin.h"
#include "report/call_stats.h"
#include "report/end_processing.h"
#include "report/range_labels.h"
#include "report/report_config.h"
#include "report/run_unit.h"
#include "report/user_file_tally.h"
#include "runtime/console/console.h"
#include "runtime/errors/memory_reserve.h"
#include "runtime/files/file_channels.h"

namespace orbendale {
namespace {

struct RunState {
  ReportConfig config;
  RangeTable ranges;
  CallStats stats;
  ErrorState errors;
};

void ShowBanner(Console& console) {
  StepMark mark(kBannerStep);
  console.ClearScreen();
  console.SetColour(14, 0);
  console.PrintLine(kTitleLine);
  console.SetColour(3, 0);
  console.PrintLine(kAttributionLine);
}

void RunPhases(RunState& state, Console& console, FileChannels& channels) {
  try {
    ShowBanner(console);
    LoadReportConfig(channels, state.config);
    LoadRangeLabels(state.ranges);
    TallyUserFile(channels, state.config, state.ranges, state.stats);
    ComputeCallStats(state.ranges, state.stats);
    WriteBulletin(channels, state.config, state.ranges, state.stats);
  } catch (const std::bad_alloc&) {
    RaiseRunError(OutOfMemory);  // an error of the run like any other, for the trap
  }
}

// The end step: no error is current any more; close whatever is still open, status 0.
int EndRun(ErrorState& errors, FileChannels& channels, Terminal& terminal) {
  errors.currentError = 0;
  EndProcessing(errors, channels, terminal, kEndStepCloseFiles);
  return 0;
}

void KeepRecord(const RunState& state, const RunError* error, const FileChannels& channels,
                RunRecord& record) {
  record.config = state.config;
  record.ranges = state.ranges;
  record.stats = state.stats;
  record.failed = error != nullptr;
  record.errorId = error != nullptr ? error->id() : 0;
  record.where = error != nullptr ? error->where() : StepLocation{};
  record.refusal = error != nullptr ? channels.LastRefusal() : WalkRefusalDetail{};
}

void KeepOutOfMemoryRecord(const RunState& state, const FileChannels& channels, RunRecord& record) {
  KeepRecord(state, nullptr, channels, record);
  record.failed = true;
  record.errorId = OutOfMemory;
  record.where = kBannerStep;
}

}  // namespace

void SetErrorTrap(ErrorState& errors) { errors.trapArmed = true; }

int RunReport(FileSystem& fileSystem, Terminal& terminal, RunRecord* record) {
  RunState state;
  FileChannels channels(fileSystem);
  if (record != nullptr && record->keepWalks) channels.KeepWalks(&record->walks);
  SetErrorTrap(state.errors);
  if (!KeepMemoryReserve()) {
    // No error can be raised without memory for it: the run ends as the trap ends it after
    // error 7 at its first step, before anything is shown or opened.
    if (record != nullptr) KeepOutOfMemoryRecord(state, channels, *record);
    return EndRun(state.errors, channels, terminal);
  }
  try {
    Console console(terminal);
    RunPhases(state, console, channels);
    if (record != nullptr) KeepRecord(state, nullptr, channels, *record);
  } catch (const RunError& error) {
    if (record != nullptr) KeepRecord(state, &error, channels, *record);
    // The trap skips the rest of the failing phase and every later phase; an error it does
    // not take is reported, and the end processing runs with that error still current.
    if (RecordRunError(state.errors, error) == ErrorRoute::Report) {
      ReportAndEnd(state.errors, channels, terminal, kEndStepCloseFiles);
      return 0;
    }
  }
  return EndRun(state.errors, channels, terminal);
}

}  // namespace orbendale
