/*
 * Checks ComputeCallStats, which turns the users of each row and the totals in CallStats into an
 * average, percentages and bar lengths. Users, recordCount and totalCalls must be filled in before
 * the call, and the results are written back into the same two objects. The floats are compared
 * for exact equality, so a result one rounding step away fails.
 */
#include "report/call_stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

struct Expected {
  float percent;
  // Percent divided by barScale, cut to a whole number: 20 / 1.8421053 is 10.86 and gives 10.
  // Rounding of the scale decides the fullest row: 100 reaches 38, while 70 falls just short and
  // gives 37.
  float barLength;
};

struct Case {
  const char* name;
  std::vector<float> users;  // users of rows 1, 2, 3, ... (the rest 0)
  float totalCalls;
  float averageCalls;
  // The largest percentage divided by 38: 70 / 38 gives 1.8421053.
  float barScale;
  std::vector<Expected> rows;
};

TEST(CallStatsTest, PercentsBarsAndAverageAreTheNearestSingles) {
  const Case cases[] = {
      {"one record", {1}, 7, 7, 2.6315789222717285f, {{100, 38}}},
      {"two rows", {1, 1}, 3, 1.5f, 50.0f / 38, {{50, 38}, {50, 38}}},
      {"three rows",
       {1, 1, 1},
       10,
       3.3333332538604736f,
       0.8771929740905762f,
       {{33.33333206176758f, 37}, {33.33333206176758f, 37}, {33.33333206176758f, 37}}},
      {"five rows",
       {1, 1, 1, 1, 1},
       10,
       2,
       0.5263158082962036f,
       {{20, 37}, {20, 37}, {20, 37}, {20, 37}, {20, 37}}},
      {"7/2/1 of 10", {7, 2, 1}, 10, 1, 1.8421052694320679f, {{70, 37}, {20, 10}, {10, 5}}},
      {"5/3/2 of 10", {5, 3, 2}, 10, 1, 1.3157894611358643f, {{50, 38}, {30, 22}, {20, 15}}},
      {"3/1 of 4", {3, 1}, 10, 2.5f, 75.0f / 38, {{75, 38}, {25, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeTable ranges;
    CallStats stats;
    for (std::size_t i = 0; i < c.users.size(); ++i) {
      ranges[i].users = c.users[i];
      stats.recordCount += c.users[i];
    }
    stats.totalCalls = c.totalCalls;
    ComputeCallStats(ranges, stats);
    EXPECT_EQ(stats.averageCalls, c.averageCalls);
    EXPECT_EQ(stats.barScale, c.barScale);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      // Rows past the listed ones have no users and must come out as 0.
      Expected want = i < c.rows.size() ? c.rows[i] : Expected{0, 0};
      EXPECT_EQ(ranges[i].percent, want.percent) << "row " << i + 1;
      EXPECT_EQ(ranges[i].barLength, want.barLength) << "row " << i + 1;
    }
  }
}

TEST(CallStatsTest, NegativeTotalsGiveANegativeAverage) {
  RangeTable ranges;
  ranges[15].users = 2;
  CallStats stats{2, -3};
  ComputeCallStats(ranges, stats);
  EXPECT_EQ(stats.averageCalls, -1.5f);
}

TEST(CallStatsTest, NoRecordIsOverflowBeforeAnyPercent) {
  RangeTable ranges;
  ranges[0].percent = 42;
  CallStats stats;
  try {
    ComputeCallStats(ranges, stats);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.id(), Overflow);
  }
  EXPECT_EQ(ranges[0].percent, 42);
}

}  // namespace
}  // namespace orbendale
