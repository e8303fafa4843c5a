// The end of the process, after a normal run, a trapped error or a fatal report.
#pragma once

#include "host/terminal.h"
#include "services/error_state.h"
#include "services/file_channels.h"

namespace orbendale {

// Steps of the end processing, for the location of an error raised there.
enum EndStep : std::uint16_t {
  EndStepCloseFiles = 1,
};

// Closes every open file; a failure there is reported and the closing starts again (the
// failed file is already freed). While an error is still current and both standard handles
// are the console, shows the key prompt and waits for a fresh key. The caller then ends the
// process with exit status 0.
void EndProcessing(ErrorState& errors, FileChannels& channels, Terminal& terminal);

// An error that escaped the trap: its fatal report, then the end processing.
void ReportAndEnd(ErrorState& errors, FileChannels& channels, Terminal& terminal);

// CR LF, "Hit any key to return to system", a fresh key, CR LF.
void KeyPrompt(Terminal& terminal);

}  // namespace orbendale
