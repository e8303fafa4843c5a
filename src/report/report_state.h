// The run's state: what the phases read and fill, owned by the run driver for the whole run.
#pragma once

#include <array>
#include <string>

namespace orbendale {

// The four lines of DORVEX.CFG, as stored, without their line ends.
struct ReportConfig {
  std::string line1;
  std::string userFilePrefix;  // + "USERS.DAT" names the user file
  std::string bulletinPrefix;  // + ".BBS" names the bulletin
  std::string line4;
};

// One row of the range table. Counts and ratios are single precision, as the bulletin shows.
struct CallRange {
  std::string label;  // 13 characters
  int low = 0;
  int high = 0;
  float users = 0;
  float percent = 0;
  float barLength = 0;
};

constexpr int kRangeCount = 16;
using RangeTable = std::array<CallRange, kRangeCount>;

struct CallStats {
  float recordCount = 0;
  float totalCalls = 0;
  float averageCalls = 0;
  float largestPercent = 0;
  float barScale = 0;
};

}  // namespace orbendale
