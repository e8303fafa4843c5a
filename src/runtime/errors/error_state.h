// The run's error state and the decision whether the error trap takes a raised error.
#pragma once

#include <cstdint>

#include "runtime/errors/run_error.h"

namespace orbendale {

struct ErrorState {
  std::uint16_t currentError = 0;  // 0 while no error is pending
  bool inHandler = false;          // set: no error is taken by the trap
  bool trapArmed = false;          // the trap's target is the run's end step
  StepLocation location;           // where the failing step lies
};

enum class ErrorRoute {
  Trap,    // the trap takes it: on to the end step, nothing shown
  Report,  // it escapes: a fatal report, then the end processing with the error still set
};

// Makes a raised error the current one and decides where it goes. An ordinary error raised
// while the trap is armed and no error is being handled is taken by the trap, which sets the
// in-handler flag; any other error clears the flag and is reported.
ErrorRoute RecordRunError(ErrorState& errors, const RunError& error);

}  // namespace orbendale
