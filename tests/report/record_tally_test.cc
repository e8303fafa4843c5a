#include "report/record_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "report/range_labels.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

TEST(RecordTallyTest, EachCallCountFindsItsRow) {
  RangeTable ranges;
  LoadRangeLabels(ranges);
  RowFinder rows(ranges);
  struct Case {
    std::int16_t callCount;
    int row;  // counting from 1
  };
  const Case cases[] = {{1, 1},      {2, 2},  {9, 2},   {10, 3},     {24, 3},
                        {25, 4},     {99, 6}, {100, 7}, {999, 15},   {1000, 16},
                        {32767, 16}, {0, 16}, {-1, 16}, {-32768, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(rows.RowOf(c.callCount) + 1, c.row) << c.callCount;
  }
}

// Past 2^24 a single holds only even numbers, so every addition rounds. The totals are
// written out: a reference summed here would keep the same excess precision as the code under
// test on a host whose registers are wider than a single. An optimised build of this test
// runs too, because only the optimiser keeps the total in a register across records.
TEST(RecordTallyTest, TotalIsSummedInSinglePrecisionRecordByRecord) {
  RangeTable ranges;
  LoadRangeLabels(ranges);
  RowFinder rows(ranges);
  struct Case {
    std::vector<std::int16_t> callCounts;
    float total;
    long long exact;
  };
  std::vector<std::int16_t> mixed(600, 32767);
  mixed.push_back(-1);
  mixed.push_back(1);
  const Case cases[] = {
      {mixed, 19660288.0f, 19660200},
      // 1,024 users of 32,767 calls: an average of 32767.5, where an unrounded sum gives 32767.
      {std::vector<std::int16_t>(1024, 32767), 33553920.0f, 33553408},
  };
  for (const Case& c : cases) {
    std::string block = UserFileBytes(c.callCounts);
    TallyCounts counts;
    TallyRecords(block, rows, counts);
    EXPECT_EQ(counts.totalCalls, c.total) << c.callCounts.size() << " records";
    long long sum = 0;
    for (std::int16_t callCount : c.callCounts) sum += callCount;
    EXPECT_EQ(sum, c.exact);
    EXPECT_EQ(counts.users[15] + counts.users[0], c.callCounts.size());
  }
}

// The tally resumes from the total of the blocks before, and rounds the first sum of each.
TEST(RecordTallyTest, TotalCarriesAcrossBlocks) {
  RangeTable ranges;
  LoadRangeLabels(ranges);
  RowFinder rows(ranges);
  std::string block = UserFileBytes(std::vector<std::int16_t>(512, 32767));
  TallyCounts counts;
  TallyRecords(block, rows, counts);
  TallyRecords(block, rows, counts);
  EXPECT_EQ(counts.totalCalls, 33553920.0f);
  EXPECT_EQ(counts.users[15], 1024u);
}

}  // namespace
}  // namespace orbendale
