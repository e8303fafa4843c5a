#include "services/numbers/number_picture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "services/numbers/decimal_digits.h"
#include "services/errors/run_error.h"

namespace orbendale {
namespace {

struct PictureCase {
  const char* picture;
  float value;  // the single nearest to the decimal written
  const char* text;
};

// The bulletin's three pictures and their edges: rounding on the single's exact digits, half
// away from zero, the leading "0", the sign of values that round to zero, both overflow forms.
constexpr PictureCase kPictureCases[] = {
    {"######", 0.0f, "     0"},
    {"######", 7.0f, "     7"},
    {"######", 12345.0f, " 12345"},
    {"######", 999999.0f, "999999"},
    {"######", 1000000.0f, "%1000000"},
    {"######", 0.4f, "     0"},
    {"######", 0.5f, "     1"},
    {"######", 2.5f, "     3"},
    {"######", -2.5f, "    -3"},
    {"######", -0.4f, "    -0"},
    {"######", -0.0f, "     0"},
    {"######", -99999.0f, "-99999"},
    {"######", -100000.0f, "%-100000"},
    {"######", -1000000.0f, "%-1000000"},
    {"######", 123456790528.0f, "% 12346E+07"},

    {"####.##", 0.0f, "   0.00"},
    {"####.##", 0.125f, "   0.13"},
    {"####.##", 0.5f, "   0.50"},
    {"####.##", 0.005f, "   0.00"},
    {"####.##", 2.675f, "   2.67"},
    {"####.##", 12.5f, "  12.50"},
    {"####.##", 100.0f / 3.0f, "  33.33"},
    {"####.##", 200.0f / 3.0f, "  66.67"},
    {"####.##", 99.995f, " 100.00"},
    {"####.##", 100.0f, " 100.00"},
    {"####.##", 9999.994f, "9999.99"},
    {"####.##", 9999.995f, "%10000.00"},

    {"##.##", 0.0f, " 0.00"},
    {"##.##", 0.5f, " 0.50"},
    {"##.##", 9.995f, " 9.99"},
    {"##.##", 12.34f, "12.34"},
    {"##.##", 12.345f, "12.35"},
    {"##.##", 99.994f, "99.99"},
    {"##.##", 99.995f, "%100.00"},
    {"##.##", 1234.5678f, "%1234.57"},
    {"##.##", 32767.0f, "%32767.00"},
    {"##.##", -1.0f, "-1.00"},
    {"##.##", -0.004f, "-0.00"},
    {"##.##", -32768.0f, "%-32768.00"},
    {"##.##", 1000000.0f, "% 1.00E+06"},
    {"##.##", -1234567.0f, "%-1.23E+06"},
    // Near the largest single: every picture takes the exponent form, rounded anew.
    {"##.##", 3.39453547e38f, "% 3.39E+38"},
    {"####.##", 3.39453547e38f, "% 339.45E+36"},
    {"######", 3.39453547e38f, "% 33945E+34"},

    {"ab##.##cd", 12.345f, "ab12.35cd"},
    {"#.##", -0.5f, "-.50"},  // no spare position for the leading "0"
    {".##", 0.5f, ".50"},
};

TEST(FormatNumberTest, LaysOutTheSingleNearestEachDecimal) {
  for (const PictureCase& c : kPictureCases) {
    EXPECT_EQ(FormatNumber(c.picture, c.value), c.text)
        << "picture \"" << c.picture << "\", value " << c.value;
  }
}

TEST(FormatNumberTest, WritesOnlyUpToTheFirstFieldsTrailingText) {
  EXPECT_EQ(FormatNumber("n=##, m=##", 7.0f), "n= 7, m=");
  EXPECT_EQ(FormatNumber("_##.##!", 1.0f), "#1.00");
}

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

// Where a field starts and ends among the other picture characters, and what stays literal.
TEST(ParsePictureTest, FindsTheFirstFieldAndTheLiteralTextAroundIt) {
  struct Case {
    const char* picture;
    const char* leading;
    int integers;
    int pointAndDecimals;
    std::uint8_t options;
    const char* trailing;
  };
  constexpr Case kPictures[] = {
      {"######", "", 6, 0, 0, ""},
      {"####.##", "", 4, 3, 0, ""},
      {"x.#y", "x", 0, 2, 0, "y"},
      {"a. b##.", "a. b", 2, 1, 0, ""},
      {"#,###.##, ok", "", 5, 3, OptionThousands, ", ok"},
      {"+##.# and ##", "", 3, 2, OptionSignFirst, " and "},
      {"##-+", "", 2, 0, OptionMinusAfter, "+"},
      {"$ $$##$", "$ ", 4, 0, OptionCurrency, "$"},
      {"**$#*", "", 4, 0, OptionAsteriskFill | OptionCurrency, "*"},
      {"##.##^^^^^x", "", 2, 3, OptionExponent | OptionExponentWide, "x"},
      {"_#_!#\\ x", "#!", 1, 0, 0, "\\ x"},
      {"#!after", "", 1, 0, 0, ""},
  };
  for (const Case& c : kPictures) {
    const NumberPicture picture = ParsePicture(c.picture);
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(picture.text, c.picture);
    ASSERT_TRUE(picture.hasField);
    EXPECT_EQ(picture.leadingText, c.leading);
    EXPECT_EQ(picture.field.integerPositions, c.integers);
    EXPECT_EQ(picture.field.pointAndDecimals, c.pointAndDecimals);
    EXPECT_EQ(picture.field.options, c.options);
    EXPECT_EQ(picture.trailingText, c.trailing);
  }
}

int ErrorOf(const char* picture, std::string& out) {
  try {
    FormatNumber(picture, 1.0f, out);
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

TEST(FormatNumberTest, BadPicturesAreIllegalFunctionCalls) {
  struct Case {
    const char* picture;
    const char* written;  // what reaches the output before the error
  };
  constexpr Case kBad[] = {
      {"", ""}, {"no field. _#", "no field. #"}, {"#########.###############", ""},  // 25 positions
  };
  for (const Case& c : kBad) {
    std::string out;
    EXPECT_EQ(ErrorOf(c.picture, out), IllegalFunctionCall) << c.picture;
    EXPECT_EQ(out, c.written) << c.picture;
  }
  std::string out;
  EXPECT_EQ(ErrorOf("########.###############", out), 0) << "24 positions fit";
}

TEST(FormatNumberTest, StringFieldFirstIsTypeMismatch) {
  for (const char* picture : {"ab!##", "&", "\\  \\##"}) {
    std::string out;
    EXPECT_EQ(ErrorOf(picture, out), TypeMismatch) << picture;
    EXPECT_EQ(out, "") << picture;
  }
}

TEST(FormatNumberTest, NonFiniteValuesAreIllegalFunctionCalls) {
  for (const float value :
       {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_THROW(FormatNumber("##.##", value), RunError);
  }
}

}  // namespace
}  // namespace orbendale
