#include "runtime/errors/run_error.h"

#include "runtime/errors/memory_reserve.h"

namespace orbendale {
namespace {
StepLocation currentStep;
}  // namespace

void SetCurrentStep(StepLocation step) noexcept { currentStep = step; }

StepLocation CurrentStep() noexcept { return currentStep; }

// The reserve goes back first: the exception object must find memory even when the heap has
// run out.
void RaiseRunError(std::uint16_t id) {
  ReleaseMemoryReserve();
  throw RunError(id, currentStep);
}

}  // namespace orbendale
