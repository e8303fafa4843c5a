#include "report/end_processing.h"

#include "runtime/errors/fatal_report.h"
#include "runtime/errors/key_prompt.h"

namespace orbendale {
namespace {

// Returns true once every file is closed; false after a failure that has been reported.
bool CloseEveryFile(ErrorState& errors, FileChannels& channels, Terminal& terminal,
                    StepLocation closeStep) {
  errors.inHandler = true;
  try {
    StepMark mark(closeStep.unit, closeStep.position);
    channels.CloseAllFiles();
    return true;
  } catch (const RunError& error) {
    // The in-handler flag is set, so no error raised here goes to the trap.
    RecordRunError(errors, error);
    FatalReport(terminal, errors.currentError, errors.location);
    return false;
  }
}

}  // namespace

void EndProcessing(ErrorState& errors, FileChannels& channels, Terminal& terminal,
                   StepLocation closeStep) {
  // Every failure frees the file that failed, so there is at most one restart per file
  // number; the bound keeps a close that frees nothing from holding the run forever.
  for (int restart = 0; restart <= kMaxFileNumber; ++restart) {
    if (CloseEveryFile(errors, channels, terminal, closeStep)) break;
  }
  errors.inHandler = true;
  if (errors.currentError != 0 && terminal.StdinIsTerminal() && terminal.StdoutIsTerminal()) {
    KeyPrompt(terminal);
  }
  terminal.Finish();
}

void ReportAndEnd(ErrorState& errors, FileChannels& channels, Terminal& terminal,
                  StepLocation closeStep) {
  FatalReport(terminal, errors.currentError, errors.location);
  EndProcessing(errors, channels, terminal, closeStep);
}

}  // namespace orbendale
