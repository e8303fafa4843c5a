#pragma once

#include "report/report_state.h"
#include "runtime/files/file_channels.h"

namespace orbendale {

// Counts every record of the user file (configuration line 2 + "USERS.DAT") into its range
// row and sums the calls; creates the user file empty when it is missing.
void TallyUserFile(FileChannels& channels, const ReportConfig& config, RangeTable& ranges,
                   CallStats& stats);

}  // namespace orbendale
