#include "services/end_processing.h"

#include "services/fatal_report.h"
#include "services/message_table.h"

namespace orbendale {
namespace {

// Returns true once every file is closed; false after a failure that has been reported.
bool CloseEveryFile(ErrorState& errors, FileChannels& channels, Terminal& terminal) {
  errors.inHandler = true;
  try {
    StepMark mark(UnitEnd, EndStepCloseFiles);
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

void KeyPrompt(Terminal& terminal) {
  WriteDirect(terminal, "\r\n");
  WriteDirect(terminal, *LookupMessage(MsgKeyPrompt));
  terminal.AwaitFreshKey();
  WriteDirect(terminal, "\r\n");
}

void EndProcessing(ErrorState& errors, FileChannels& channels, Terminal& terminal) {
  // Every failure frees the file that failed, so there is at most one restart per file
  // number; the bound keeps a close that frees nothing from holding the run forever.
  for (int restart = 0; restart <= kMaxFileNumber; ++restart) {
    if (CloseEveryFile(errors, channels, terminal)) break;
  }
  errors.inHandler = true;
  if (errors.currentError != 0 && terminal.StdinIsTerminal() && terminal.StdoutIsTerminal()) {
    KeyPrompt(terminal);
  }
  terminal.Finish();
}

void ReportAndEnd(ErrorState& errors, FileChannels& channels, Terminal& terminal) {
  FatalReport(terminal, errors.currentError, errors.location);
  EndProcessing(errors, channels, terminal);
}

}  // namespace orbendale
