#pragma once

#include "report/report_state.h"
#include "runtime/files/file_channels.h"

namespace orbendale {

// The name of the configuration file, in the current directory.
inline constexpr const char kConfigFileName[] = "DORVEX.CFG";

// Reads the four lines of the configuration file on file number 1 into the configuration, in
// order, and closes it. After a failure the lines read before it are in place.
void LoadReportConfig(FileChannels& channels, ReportConfig& config);

}  // namespace orbendale
