#include "report/call_stats.h"

#include "report/run_unit.h"
#include "services/errors/run_error.h"
#include "services/numbers/float_arithmetic.h"

namespace orbendale {

// The bar is 38 characters at full width.
constexpr double kBarWidth = 38;

void ComputeCallStats(RangeTable& ranges, CallStats& stats) {
  {
    StepMark mark(UnitStats, 1);
    stats.averageCalls = StoreQuotient(stats.totalCalls, stats.recordCount);
  }
  StepMark mark(UnitStats, 2);
  for (CallRange& range : ranges) {
    range.percent = StoreQuotient(static_cast<double>(range.users) * 100, stats.recordCount);
  }
  stats.largestPercent = ranges[0].percent;
  for (const CallRange& range : ranges) {
    if (range.percent > stats.largestPercent) stats.largestPercent = range.percent;
  }
  StepMark scaleMark(UnitStats, 4);
  stats.barScale = StoreQuotient(stats.largestPercent, kBarWidth);
  StepMark barMark(UnitStats, 5);
  for (CallRange& range : ranges) {
    range.barLength = FloorQuotient(range.percent, stats.barScale);
  }
}

}  // namespace orbendale
