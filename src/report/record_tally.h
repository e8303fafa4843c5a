// Counting user records held in memory: the inner loop of the user-file tally.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "report/report_state.h"
#include "report/user_record.h"

namespace orbendale {

struct TallyCounts {
  std::array<std::uint32_t, kRangeCount> users{};
  float totalCalls = 0;
};

// The row of each call count, tested in table order: the first row whose bounds hold it, or
// the last row (1000 and up, and also 0 and negative counts).
class RowFinder {
 public:
  explicit RowFinder(const RangeTable& ranges);
  int RowOf(std::int16_t callCount) const {
    return callCount >= 0 && callCount < kTableSize ? rows_[callCount] : kRangeCount - 1;
  }

 private:
  static constexpr int kTableSize = 1000;  // every bounded row lies below 1000
  std::array<std::uint8_t, kTableSize> rows_{};
};

// Counts every whole record of the block; the total is summed in single precision, rounded
// after every addition, in record order.
void TallyRecords(std::string_view block, const RowFinder& rows, TallyCounts& counts);

}  // namespace orbendale
