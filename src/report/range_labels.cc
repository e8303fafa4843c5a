/*
 * Copies a constant table of labels and bounds into the run's range table. This has to come before
 * the tally, because RowFinder builds its lookup from these bounds.
 */
#include "report/range_labels.h"

namespace orbendale {
namespace {

// Both bounds belong to the row, and the label is padded to the 13 columns of its box. The last
// row's 0, 0 is a filler that RowFinder does not test.
struct RangeDefinition {
  const char* label;
  int low;
  int high;
};

// The last row takes every other count: 1000 and up, and also 0 and negatives.
constexpr RangeDefinition kRanges[kRangeCount] = {
    {"      1      ", 1, 1},     {"    2 - 9    ", 2, 9},     {"   10 - 24   ", 10, 24},
    {"   25 - 49   ", 25, 49},   {"   50 - 74   ", 50, 74},   {"   75 - 99   ", 75, 99},
    {"  100 - 199  ", 100, 199}, {"  200 - 299  ", 200, 299}, {"  300 - 399  ", 300, 399},
    {"  400 - 499  ", 400, 499}, {"  500 - 599  ", 500, 599}, {"  600 - 699  ", 600, 699},
    {"  700 - 799  ", 700, 799}, {"  800 - 899  ", 800, 899}, {"  900 - 999  ", 900, 999},
    {" 1000 and up ", 0, 0},
};

}  // namespace

void LoadRangeLabels(RangeTable& ranges) {
  for (int i = 0; i < kRangeCount; ++i) {
    ranges[i].label = kRanges[i].label;
    ranges[i].low = kRanges[i].low;
    ranges[i].high = kRanges[i].high;
  }
}

}  // namespace orbendale
