/*
 * Turns the tallied counts into the average, the percents and the bar lengths. The order matters:
 * the bar scale needs the largest percent, which needs every row's percent.
 */
#include "report/call_stats.h"

#include "report/bulletin_layout.h"
#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "runtime/numbers/float_arithmetic.h"

namespace orbendale {

void ComputeCallStats(RangeTable& ranges, CallStats& stats) {
  {
    StepMark mark(kAverageStep);
    stats.averageCalls = StoreQuotient(stats.totalCalls, stats.recordCount);
  }
  StepMark mark(kPercentStep);
  for (CallRange& range : ranges) {
    range.percent = StoreQuotient(static_cast<double>(range.users) * 100, stats.recordCount);
  }
  stats.largestPercent = ranges[0].percent;
  for (const CallRange& range : ranges) {
    if (range.percent > stats.largestPercent) stats.largestPercent = range.percent;
  }
  StepMark scaleMark(kBarScaleStep);
  // The longest bar is to fill 38 columns: with a largest percent of 76 the scale is 2, and a row
  // of 19 percent gets floor(9.5) = 9.
  stats.barScale = StoreQuotient(stats.largestPercent, kBarWidth);
  StepMark barMark(kBarLengthStep);
  for (CallRange& range : ranges) {
    range.barLength = FloorQuotient(range.percent, stats.barScale);
  }
}

}  // namespace orbendale
