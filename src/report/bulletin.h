#pragma once

#include "report/report_state.h"
#include "runtime/files/file_channels.h"

namespace orbendale {

// Writes the 22-line bulletin to configuration line 3 + ".BBS".
void WriteBulletin(FileChannels& channels, const ReportConfig& config, const RangeTable& ranges,
                   const CallStats& stats);

}  // namespace orbendale
