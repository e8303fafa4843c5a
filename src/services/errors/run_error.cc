/*
 * Remembers the step last set and throws each run error with it, so the error carries its
 * location.
 */
#include "services/errors/run_error.h"

namespace orbendale {
namespace {
StepLocation currentStep;
}  // namespace

void SetCurrentStep(StepLocation step) noexcept { currentStep = step; }

StepLocation CurrentStep() noexcept { return currentStep; }

void RaiseRunError(std::uint16_t id) { throw RunError(id, currentStep); }

}  // namespace orbendale
