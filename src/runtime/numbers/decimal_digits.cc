#include "runtime/numbers/decimal_digits.h"

#include <charconv>
#include <cmath>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

void DropTrailingZeros(DecimalDigits& value) {
  while (value.count > 1 && value.digits[value.count - 1] == '0') --value.count;
}

DecimalDigits Zero(char sign) {
  DecimalDigits zero;
  zero.sign = sign;
  return zero;
}

}  // namespace

DecimalDigits ToDecimalDigits(float value) {
  if (!std::isfinite(value)) RaiseRunError(IllegalFunctionCall);
  if (value == 0) return Zero(' ');

  // Widening is exact; the scientific form with 15 decimals gives 16 significant digits of the
  // exact value rounded to nearest: "d.ddddddddddddddde+xx".
  const double magnitude = std::fabs(static_cast<double>(value));
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                     std::chars_format::scientific, kMaxSignificantDigits - 1);

  DecimalDigits result;
  result.sign = std::signbit(value) ? '-' : ' ';
  result.digits[0] = text[0];
  for (int i = 1; i < kMaxSignificantDigits; ++i) result.digits[i] = text[i + 1];
  result.count = kMaxSignificantDigits;
  DropTrailingZeros(result);

  const char* exponentText = text + kMaxSignificantDigits + 2;  // just after the 'e'
  int power = 0;
  std::from_chars(exponentText + (*exponentText == '+' ? 1 : 0), written.ptr, power);
  result.exponent = static_cast<std::int16_t>(power + 1);
  return result;
}

DecimalDigits RoundDigits(const DecimalDigits& value, int keep) {
  if (keep < 0 || keep >= value.count) return value;
  if (keep == 0) {
    if (value.digits[0] < '5') return Zero(value.sign);
    DecimalDigits one = Zero(value.sign);
    one.digits[0] = '1';
    one.exponent = static_cast<std::int16_t>(value.exponent + 1);
    return one;
  }

  DecimalDigits result = value;
  result.count = static_cast<std::uint8_t>(keep);
  if (value.digits[keep] >= '5') {
    int last = keep - 1;
    while (last >= 0 && result.digits[last] == '9') --last;
    if (last < 0) {
      // All kept digits were "9": the carry makes a new leading digit.
      result.digits[0] = '1';
      result.count = 1;
      ++result.exponent;
      return result;
    }
    ++result.digits[last];
    result.count = static_cast<std::uint8_t>(last + 1);  // the "9"s after it became zeros
  }
  DropTrailingZeros(result);
  return result;
}

}  // namespace orbendale
