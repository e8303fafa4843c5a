#include "runtime/numbers/number_picture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/errors/run_error.h"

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

// The field layout under the bulletin's three pictures, checked against a reference that works
// on the single's exact value with integer arithmetic: a single is m x 2^q exactly, so its decimal
// expansion is the integer m x 5^-q (or m x 2^q) with a known decimal scale.

// A non-negative integer in base-1e9 limbs, least significant first.
class BigNatural {
 public:
  explicit BigNatural(std::uint32_t value) : limbs_{value % kBase, value / kBase} { Trim(); }

  void Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  // Multiplies by base^power, in steps whose product stays below 2^32.
  void MultiplyByPower(std::uint32_t base, int power, std::uint32_t step, int stepPower) {
    for (; power >= stepPower; power -= stepPower) Multiply(step);
    for (; power > 0; --power) Multiply(base);
  }

  std::string Decimal() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint32_t kBase = 1000000000;
  void Trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// |value| = digits x 10^-scale, digits a decimal integer without leading zeros.
struct ScaledDecimal {
  std::string digits;
  int scale = 0;
};

ScaledDecimal ExactMagnitude(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7FFFFF;
  int power = -149;
  if (biased != 0) {
    mantissa |= 0x800000;
    power = biased - 150;
  }
  BigNatural exact(mantissa);
  if (power >= 0) {
    exact.MultiplyByPower(2, power, 1u << 30, 30);
    return {exact.Decimal(), 0};
  }
  exact.MultiplyByPower(5, -power, 1220703125u, 13);  // 5^13
  return {exact.Decimal(), -power};
}

// Adds one to a decimal integer.
std::string Increment(std::string digits) {
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return digits;
    }
    *digit = '0';
  }
  return "1" + digits;
}

// Drops the last `count` digits, rounding half away from zero; "0" when nothing is left.
std::string DropRoundingHalfUp(const std::string& digits, std::size_t count) {
  if (count == 0) return digits;
  if (count > digits.size()) return "0";
  const std::size_t kept = digits.size() - count;
  const std::string head = kept == 0 ? "0" : digits.substr(0, kept);
  return digits[kept] >= '5' ? Increment(head) : head;
}

// The value rounded to nearest at 16 significant digits. An exact half-way value may go either
// way, so it has two candidates: truncated and rounded up.
std::vector<ScaledDecimal> SixteenDigits(const ScaledDecimal& exact) {
  if (exact.digits.size() <= 16) return {exact};
  const std::size_t dropped = exact.digits.size() - 16;
  const int scale = exact.scale - static_cast<int>(dropped);
  const std::string nearest = DropRoundingHalfUp(exact.digits, dropped);
  const std::string tail = exact.digits.substr(16);
  if (tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos) {
    return {{exact.digits.substr(0, 16), scale}, {nearest, scale}};
  }
  return {{nearest, scale}};
}

std::string StripLeadingZeros(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "" : digits.substr(first);
}

std::string TwoDigitExponent(int power) {
  std::string text = power < 0 ? "-" : "+";
  const int magnitude = power < 0 ? -power : power;
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

struct BulletinPicture {
  const char* text;
  int integerPositions;  // A
  bool point;
  int decimals;  // D
};

constexpr BulletinPicture kBulletinPictures[] = {
    {"######", 6, false, 0}, {"####.##", 4, true, 2}, {"##.##", 2, true, 2}};

// "%", sign or blank, A - 1 digits, point and decimals, "E" and the exponent.
std::string ExponentForm(const BulletinPicture& picture, const ScaledDecimal& value,
                         bool negative) {
  const int before = picture.integerPositions - 1;
  const std::size_t significant = static_cast<std::size_t>(before + picture.decimals);
  std::string digits = value.digits;
  int power = -value.scale;
  if (digits.size() > significant) {
    power += static_cast<int>(digits.size() - significant);
    digits = DropRoundingHalfUp(digits, digits.size() - significant);
    if (digits.size() > significant) {  // carried to 10...0
      digits.pop_back();
      ++power;
    }
  } else {
    power -= static_cast<int>(significant - digits.size());
    digits.append(significant - digits.size(), '0');
  }
  // digits x 10^power = d1..dP.dP+1.. x 10^(power + D)
  std::string text = negative ? "%-" : "% ";
  text += digits.substr(0, static_cast<std::size_t>(before));
  if (picture.point) text += "." + digits.substr(static_cast<std::size_t>(before));
  return text + "E" + TwoDigitExponent(power + picture.decimals);
}

// The field as fixed-point arithmetic: the 16-digit value times 10^D, rounded half away from
// zero to a whole number, split into integer part and decimals, then laid out.
std::string ReferenceField(const BulletinPicture& picture, const ScaledDecimal& value,
                           bool negative) {
  const int shift = picture.decimals - value.scale;
  std::string units = shift >= 0
                          ? value.digits + std::string(static_cast<std::size_t>(shift), '0')
                          : DropRoundingHalfUp(value.digits, static_cast<std::size_t>(-shift));
  const std::size_t decimals = static_cast<std::size_t>(picture.decimals);
  if (units.size() < decimals + 1) units.insert(0, decimals + 1 - units.size(), '0');
  const std::string whole = StripLeadingZeros(units.substr(0, units.size() - decimals));
  const std::string fraction = units.substr(units.size() - decimals);

  const int needed = static_cast<int>(whole.size()) + (negative ? 1 : 0);
  const std::string sign = negative ? "-" : "";
  const std::string tail = picture.point ? "." + fraction : "";
  if (needed > picture.integerPositions + 4) return ExponentForm(picture, value, negative);
  if (needed > picture.integerPositions) return "%" + sign + whole + tail;
  int blanks = picture.integerPositions - needed;
  std::string number = sign + whole + tail;
  if (whole.empty() && blanks >= 1) {
    number = sign + "0" + tail;
    --blanks;
  }
  return std::string(static_cast<std::size_t>(blanks), ' ') + number;
}

float SingleFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Random finite singles over the whole range, random singles of the magnitudes the pictures
// show, and the percents, averages and hundredths the bulletin produces.
std::vector<float> SampleValues() {
  std::vector<float> values;
  std::mt19937 random(20240611);
  for (int i = 0; i < 80000; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFF) != 0xFF) values.push_back(SingleFromBits(bits));
  }
  std::uniform_int_distribution<std::uint32_t> biased(127 - 12, 127 + 40);
  for (int i = 0; i < 60000; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    values.push_back(SingleFromBits((bits & 0x807FFFFF) | (biased(random) << 23)));
  }
  for (int k = -2000; k <= 80000; ++k) values.push_back(static_cast<float>(k) / 100.0f);
  for (int records = 1; records <= 300; ++records) {
    for (int users = 0; users <= records; ++users) {
      values.push_back(static_cast<float>(users * 100.0 / records));
    }
  }
  for (int records = 1; records <= 150; ++records) {
    for (int total = -20; total <= 300; ++total) {
      values.push_back(static_cast<float>(total) / static_cast<float>(records));
    }
  }
  return values;
}

TEST(NumberPicturePropertyTest, MatchesExactArithmeticForTheBulletinPictures) {
  PictureField fields[std::size(kBulletinPictures)];
  for (std::size_t i = 0; i < std::size(kBulletinPictures); ++i) {
    fields[i] = ParsePicture(kBulletinPictures[i].text).field;
  }
  int compared = 0;
  int failures = 0;
  for (const float value : SampleValues()) {
    const std::vector<ScaledDecimal> candidates = SixteenDigits(ExactMagnitude(value));
    const bool negative = std::signbit(value) && value != 0;
    for (std::size_t i = 0; i < std::size(kBulletinPictures); ++i) {
      const std::string actual = FormatField(fields[i], value);
      std::string expected;
      for (const ScaledDecimal& candidate : candidates) {
        expected = ReferenceField(kBulletinPictures[i], candidate, negative);
        if (actual == expected) break;
      }
      ++compared;
      if (actual != expected && ++failures <= 10) {
        ADD_FAILURE() << "picture \"" << kBulletinPictures[i].text << "\", value bits 0x"
                      << std::hex << std::bit_cast<std::uint32_t>(value) << std::dec << " ("
                      << value << "): got \"" << actual << "\", expected \"" << expected << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << compared << " comparisons";
}

}  // namespace
}  // namespace orbendale
