#include "runtime/numbers/float_arithmetic.h"

#include <cfenv>
#include <cmath>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// Raises the error of the first exception the operation signalled, in the order the
// arithmetic ranks them.
void RaisePendingException() {
  int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (raised & FE_INVALID) RaiseRunError(Overflow);
  if (raised & FE_DIVBYZERO) RaiseRunError(DivisionByZero);
  if (raised & FE_OVERFLOW) RaiseRunError(Overflow);
}

}  // namespace

float StoreQuotient(double numerator, double denominator) {
  std::feclearexcept(FE_ALL_EXCEPT);
  // volatile keeps the operations before the test of the flags.
  volatile double quotient = numerator / denominator;
  volatile float stored = static_cast<float>(quotient);
  RaisePendingException();
  return stored;
}

float FloorQuotient(double numerator, double denominator) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double quotient = std::floor(numerator / denominator);
  volatile float stored = static_cast<float>(quotient);
  RaisePendingException();
  return stored;
}

int RoundToInteger(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) RaiseRunError(Overflow);
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace orbendale
