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

TEST(RecordTallyTest, TotalIsSummedInSinglePrecisionRecordByRecord) {
  RangeTable ranges;
  LoadRangeLabels(ranges);
  RowFinder rows(ranges);
  std::vector<std::int16_t> callCounts(600, 32767);
  callCounts.push_back(-1);
  callCounts.push_back(1);
  std::string block = UserFileBytes(callCounts);
  TallyCounts counts;
  TallyRecords(block, rows, counts);
  float expected = 0;
  long long exact = 0;
  for (std::int16_t c : callCounts) {
    expected = expected + static_cast<float>(c);
    exact += c;
  }
  EXPECT_EQ(counts.totalCalls, expected);
  EXPECT_NE(static_cast<double>(counts.totalCalls), static_cast<double>(exact));
  EXPECT_EQ(counts.users[15], 601u);
  EXPECT_EQ(counts.users[0], 1u);
}

}  // namespace
}  // namespace orbendale
