#pragma once

#include "report/report_state.h"
#include "services/files/file_channels.h"

namespace orbendale {

// The name of the configuration file, in the current directory.
inline constexpr const char kConfigFileName[] = "DORVEX.CFG";

// Reads the four lines of the configuration file on file number 1 and closes it.
ReportConfig LoadReportConfig(FileChannels& channels);

}  // namespace orbendale
