// Checks the field layout under the bulletin's three pictures against a reference that works on the
// single's exact value with integer arithmetic: a single is m x 2^q exactly, so its decimal
// expansion is the integer m x 5^-q (or m x 2^q) with a known decimal scale.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "services/numbers/number_picture.h"

namespace orbendale {
namespace {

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

struct Picture {
  const char* text;
  int integerPositions;  // A
  bool point;
  int decimals;  // D
};

constexpr Picture kPictures[] = {
    {"######", 6, false, 0}, {"####.##", 4, true, 2}, {"##.##", 2, true, 2}};

// "%", sign or blank, A - 1 digits, point and decimals, "E" and the exponent.
std::string ExponentForm(const Picture& picture, const ScaledDecimal& value, bool negative) {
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
std::string ReferenceField(const Picture& picture, const ScaledDecimal& value, bool negative) {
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
  PictureField fields[std::size(kPictures)];
  for (std::size_t i = 0; i < std::size(kPictures); ++i) {
    fields[i] = ParsePicture(kPictures[i].text).field;
  }
  int compared = 0;
  int failures = 0;
  for (const float value : SampleValues()) {
    const std::vector<ScaledDecimal> candidates = SixteenDigits(ExactMagnitude(value));
    const bool negative = std::signbit(value) && value != 0;
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
      const std::string actual = FormatField(fields[i], value);
      std::string expected;
      for (const ScaledDecimal& candidate : candidates) {
        expected = ReferenceField(kPictures[i], candidate, negative);
        if (actual == expected) break;
      }
      ++compared;
      if (actual != expected && ++failures <= 10) {
        ADD_FAILURE() << "picture \"" << kPictures[i].text << "\", value bits 0x" << std::hex
                      << std::bit_cast<std::uint32_t>(value) << std::dec << " (" << value
                      << "): got \"" << actual << "\", expected \"" << expected << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << compared << " comparisons";
}

}  // namespace
}  // namespace orbendale
