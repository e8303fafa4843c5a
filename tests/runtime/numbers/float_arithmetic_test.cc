#include "runtime/numbers/float_arithmetic.h"

#include <gtest/gtest.h>

#include <limits>

#include "runtime/errors/run_error.h"
#include "support/error_capture.h"

namespace orbendale {
namespace {

TEST(FloatArithmeticTest, ExceptionsBecomeErrorNumbers) {
  const double huge = std::numeric_limits<double>::max();
  // Zero over zero expects Overflow; a non-zero dividend of either sign over zero expects
  // DivisionByZero.
  EXPECT_EQ(ErrorOf([] { StoreQuotient(0, 0); }), Overflow);
  EXPECT_EQ(ErrorOf([] { StoreQuotient(1, 0); }), DivisionByZero);
  EXPECT_EQ(ErrorOf([] { StoreQuotient(-1, 0); }), DivisionByZero);
  EXPECT_EQ(ErrorOf([&] { StoreQuotient(huge, 1e-300); }), Overflow);
  EXPECT_EQ(ErrorOf([] { StoreQuotient(1e39, 1); }), Overflow);  // too large for a single
  EXPECT_EQ(ErrorOf([] { RoundToInteger(3e9f); }), Overflow);
  EXPECT_EQ(ErrorOf([] { StoreQuotient(1e-40, 1); }), 0);  // underflow is no error
  EXPECT_EQ(ErrorOf([] { StoreQuotient(1, 3); }), 0);
}

TEST(FloatArithmeticTest, RoundingIsToNearestTiesToEvenAndFloorIsExact) {
  EXPECT_EQ(RoundToInteger(2.5f), 2);
  EXPECT_EQ(RoundToInteger(3.5f), 4);
  EXPECT_EQ(RoundToInteger(-2.5f), -2);
  EXPECT_EQ(StoreQuotient(10, 3), 3.3333332538604736f);
  // 20 / (20/38 rounded up to single) lies just below 38.
  EXPECT_EQ(FloorQuotient(20, 0.5263158082962036f), 37);
}

}  // namespace
}  // namespace orbendale

namespace orbendale {
namespace {

// 2^31 is the first single outside a 32-bit integer; the single just below it is inside.
TEST(FloatArithmeticBoundsTest, RoundingTwoToTheThirtyFirstIsOverflowTheSingleBelowIsNot) {
  EXPECT_EQ(ErrorOf([] { RoundToInteger(2147483648.0f); }), Overflow);
  EXPECT_EQ(ErrorOf([] { RoundToInteger(-2147483904.0f); }), Overflow);  // the one below -2^31
  EXPECT_EQ(RoundToInteger(2147483520.0f), 2147483520);  // the largest single below 2^31
  EXPECT_EQ(RoundToInteger(-2147483648.0f), std::numeric_limits<int>::min());
}

}  // namespace
}  // namespace orbendale
