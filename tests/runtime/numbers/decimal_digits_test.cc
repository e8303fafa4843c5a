#include "runtime/numbers/decimal_digits.h"

#include <gtest/gtest.h>

namespace orbendale {
namespace {

TEST(DecimalDigitsTest, AreTheExactValueAtSixteenDigits) {
  const DecimalDigits nearly = ToDecimalDigits(2.675f);
  EXPECT_EQ(nearly.sign, ' ');
  EXPECT_EQ(nearly.Digits(), "2674999952316284");
  EXPECT_EQ(nearly.exponent, 1);

  const DecimalDigits small = ToDecimalDigits(-0.00125f);
  EXPECT_EQ(small.sign, '-');
  EXPECT_EQ(small.Digits(), "1249999972060323");
  EXPECT_EQ(small.exponent, -2);

  const DecimalDigits whole = ToDecimalDigits(1000.0f);
  EXPECT_EQ(whole.Digits(), "1");
  EXPECT_EQ(whole.exponent, 4);

  const DecimalDigits negativeZero = ToDecimalDigits(-0.0f);
  EXPECT_EQ(negativeZero.sign, ' ');
  EXPECT_EQ(negativeZero.Digits(), "0");
  EXPECT_EQ(negativeZero.exponent, 0);
}

TEST(RoundDigitsTest, RoundsHalfAwayFromZeroOnTheDigitString) {
  struct Case {
    float value;
    int keep;
    const char* digits;
    int exponent;
  };
  constexpr Case kRoundings[] = {
      {-0.125f, 2, "13", 0},     // "125", e 0: the half goes away from zero
      {0.0625f, -1, "625", -1},  // below a tenth of the last unit: left as it is
      {0.0625f, 0, "1", 0},      // "625", e -1, keep 0: d1 >= 5 gives "1", e + 1
      {-0.04f, 0, "0", 0},       // d1 < 5: zero
      {99.995f, 4, "1", 3},      // carry through the nines makes a new digit
      {1.0625f, 3, "106", 1},    // "10625": a dropped "2" leaves the kept digits
      {1.0039062f, 3, "1", 1},   // "100390625" kept "100": trailing zeros dropped
      {0.5f, 5, "5", 0},         // keep beyond the digits: unchanged
  };
  for (const Case& c : kRoundings) {
    const DecimalDigits rounded = RoundDigits(ToDecimalDigits(c.value), c.keep);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(rounded.Digits(), c.digits);
    EXPECT_EQ(rounded.exponent, c.exponent);
    EXPECT_EQ(rounded.sign, c.value < 0 ? '-' : ' ');  // the sign stays, also at zero
  }
}

}  // namespace
}  // namespace orbendale
