#pragma once

#include "report/report_state.h"

namespace orbendale {

// Puts the sixteen fixed labels and call-count bounds into the range table.
void LoadRangeLabels(RangeTable& ranges);

}  // namespace orbendale
