#include "report/call_stats.h"

#include "services/run_error.h"

namespace orbendale {

void ComputeCallStats(RangeTable&, CallStats& stats) {
  if (stats.recordCount == 0) RaiseRunError(Overflow);
}

}  // namespace orbendale
