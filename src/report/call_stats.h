#pragma once

#include "report/report_state.h"

namespace orbendale {

// Forms the average calls per user, every row's percent and bar length. A user file
// without records makes the average 0/0: Overflow.
void ComputeCallStats(RangeTable& ranges, CallStats& stats);

}  // namespace orbendale
