// The end of the process, after a normal run, a trapped error or a fatal report.
#pragma once

#include "host/terminal.h"
#include "runtime/errors/error_state.h"
#include "runtime/files/file_channels.h"

namespace orbendale {

// Closes every open file; a failure there is reported and the closing starts again (the
// failed file is already freed). While an error is still current and both standard handles
// are the console, shows the key prompt and waits for a fresh key. The caller then ends the
// process with exit status 0. closeStep is the location an error of the closing names.
void EndProcessing(ErrorState& errors, FileChannels& channels, Terminal& terminal,
                   StepLocation closeStep);

// An error that escaped the trap: its fatal report, then the end processing.
void ReportAndEnd(ErrorState& errors, FileChannels& channels, Terminal& terminal,
                  StepLocation closeStep);

}  // namespace orbendale
