// The report run's steps, as a failure location names them: the unit is the phase, the
// position the step within it (see the README's table of failure locations).
#pragma once

#include <cstdint>

#include "services/errors/run_error.h"

namespace orbendale {

enum RunUnit : std::uint16_t {
  UnitDriver = 1,
  UnitConfig = 2,
  UnitTally = 3,
  UnitStats = 4,
  UnitBulletin = 5,
  UnitEnd = 6,
};

// The end step's closing of every file still open.
inline constexpr StepLocation kEndStepCloseFiles{UnitEnd, 1};

}  // namespace orbendale
