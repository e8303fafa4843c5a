// The decimal digits of a single-precision value, as number pictures round and lay them out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orbendale {

// At most this many significant digits are taken from a value.
inline constexpr int kMaxSignificantDigits = 16;

// The decimal form of one value: its magnitude is 0.d1d2...dn x 10^exponent.
struct DecimalDigits {
  char sign = ' ';         // ' ' for zero and positive values, '-' for negative ones
  std::uint8_t count = 1;  // n, 1 to 16
  std::array<char, kMaxSignificantDigits> digits = {'0'};  // d1...dn, no trailing zeros
  std::int16_t exponent = 0;  // for exponent > 0, the number of digits before the point

  std::string_view Digits() const { return {digits.data(), count}; }
  // d1 is "0" only for zero, which has that single digit and exponent 0.
  bool IsZero() const { return digits[0] == '0'; }
  // The digit at a 0-based position of the string, "0" before d1 and beyond dn.
  char DigitAt(int index) const {
    return index >= 0 && index < count ? digits[static_cast<std::size_t>(index)] : '0';
  }
};

// The exact value of the single, rounded to nearest at 16 significant digits. It is not
// rounded to seven digits first: the single nearest 2.675 gives 2674999952316284, exponent 1.
// Zero of either sign gives "0" with a blank sign. A non-finite value has no digits and raises
// error 5 (the run's arithmetic stops before one can be formed).
DecimalDigits ToDecimalDigits(float value);

// Keeps the first `keep` digits, rounding half away from zero on the digit string: the first
// dropped digit "5" to "9" adds one to the last kept digit. keep < 0 or keep >= n leaves the
// digits; keep = 0 gives "1" (exponent + 1) when d1 >= "5", else zero. The sign stays, so a
// negative value that rounds to zero keeps its "-".
DecimalDigits RoundDigits(const DecimalDigits& value, int keep);

}  // namespace orbendale
