/*
 * Sorts user records into table rows by call count and sums the calls. RowFinder works out the row
 * of every count below 1000 once, so that TallyRecords needs just one lookup per record.
 */
#include "report/record_tally.h"

#include "runtime/numbers/float_arithmetic.h"

namespace orbendale {

RowFinder::RowFinder(const RangeTable& ranges) {
  for (int count = 0; count < kTableSize; ++count) {
    // The last row stands unless a bounded row matches: 30 ends in row 3 (25 - 49), 0 stays in row
    // 15.
    int row = kRangeCount - 1;
    if (count == ranges[0].low) {
      row = 0;
    } else {
      for (int k = 1; k < kRangeCount - 1; ++k) {
        if (ranges[k].low <= count && count <= ranges[k].high) {
          row = k;
          break;
        }
      }
    }
    rows_[count] = static_cast<std::uint8_t>(row);
  }
}

void TallyRecords(std::string_view block, const RowFinder& rows, TallyCounts& counts) {
  float total = counts.totalCalls;
  const char* record = block.data();
  for (std::size_t left = block.size() / kRecordLength; left > 0; --left) {
    std::int16_t callCount = CallCountOf(record);
    total = StoreSum(total, static_cast<float>(callCount));
    ++counts.users[rows.RowOf(callCount)];
    record += kRecordLength;
  }
  counts.totalCalls = total;
}

}  // namespace orbendale
