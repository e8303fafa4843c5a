// The tally of a board's user file as the run makes it, for the tally's tests on every file
// system.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "report/range_labels.h"
#include "report/user_file_tally.h"
#include "runtime/errors/run_error.h"

namespace orbendale {

// Tallies the user file USERS.DAT under the prefix into ranges and stats; returns the error
// raised, or 0. The user file is closed either way.
inline int TallyUsers(FileSystem& fileSystem, const std::string& prefix, RangeTable& ranges,
                      CallStats& stats) {
  FileChannels channels(fileSystem);
  ReportConfig config;
  config.userFilePrefix = prefix;
  LoadRangeLabels(ranges);
  try {
    TallyUserFile(channels, config, ranges, stats);
  } catch (const RunError& error) {
    return error.id();
  }
  EXPECT_FALSE(channels.IsOpen(1));
  return 0;
}

}  // namespace orbendale
