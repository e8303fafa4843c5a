/*
 * Records a raised error and routes it; taking the trap sets inHandler, so an error raised while
 * handling one is reported.
 */
#include "runtime/errors/error_state.h"

namespace orbendale {

ErrorRoute RecordRunError(ErrorState& errors, const RunError& error) {
  errors.currentError = error.id();
  errors.location = error.where();
  if (error.IsOrdinary() && errors.trapArmed && !errors.inHandler) {
    errors.inHandler = true;
    return ErrorRoute::Trap;
  }
  errors.inHandler = false;
  return ErrorRoute::Report;
}

}  // namespace orbendale
