// Single-precision arithmetic with the floating-point exceptions turned into run-time errors:
// invalid operation and overflow are Overflow, division of a non-zero value by zero is
// DivisionByZero. Each operation is formed in double precision, which holds every exact
// product and sum of the run's operands, and rounded once to single precision at the store.
#pragma once

#include <cfloat>

namespace orbendale {

// total + addend, rounded once to single precision. Where the hardware keeps singles in wider
// registers (the x87 of 32-bit PCs), the store through a volatile is what rounds each sum;
// elsewhere the addition itself rounds, and the plain sum is the same value.
inline float StoreSum(float total, float addend) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  return total + addend;
#else
  volatile float sum = total + addend;
  return sum;
#endif
}

// numerator / denominator, stored as a single.
float StoreQuotient(double numerator, double denominator);

// The largest whole number not greater than numerator / denominator, from the quotient of
// the two values (never first rounded to single precision).
float FloorQuotient(double numerator, double denominator);

// A single rounded to the nearest whole number, ties to even, as a 32-bit integer;
// Overflow when it lies outside that range.
int RoundToInteger(float value);

}  // namespace orbendale
