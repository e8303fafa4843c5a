// A finite single under each of the bulletin's three pictures: the text fills exactly the
// field unless it overflows with "%", and read back it is the value rounded to the decimals.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "runtime/numbers/number_picture.h"

namespace {

struct Picture {
  const char* text;
  std::size_t width;
  int decimals;
  int exponentDigits;  // significant digits of the exponent form: one position holds the sign
};

constexpr Picture kPictures[] = {{"######", 6, 0, 5}, {"####.##", 7, 2, 5}, {"##.##", 5, 2, 3}};

}  // namespace

using orbendale::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(float)) return 0;
  float value;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;
  for (const Picture& picture : kPictures) {
    std::string text = orbendale::FormatNumber(picture.text, value);
    bool overflow = !text.empty() && text[0] == '%';
    if (!overflow) Check(text.size() == picture.width);
    if (overflow) Check(text.size() > picture.width);
    std::string number = overflow ? text.substr(1) : text;
    Check(number.find_first_not_of(" -0123456789.E+") == std::string::npos);
    double readBack = std::strtod(number.c_str(), nullptr);
    double unit = std::pow(10.0, -picture.decimals);
    if (number.find('E') == std::string::npos) {
      // Half a unit of the last decimal, and the 16-digit rounding of the value itself.
      double slack = 0.5 * unit * (1 + 1e-12) + std::fabs(value) * 1e-15;
      Check(std::fabs(readBack - value) <= slack);
      if (value < 0 && readBack == 0) Check(number.find('-') != std::string::npos);
    } else {
      double relative = 0.5 * std::pow(10.0, 1 - picture.exponentDigits) * (1 + 1e-9);
      Check(std::fabs(readBack - value) <= std::fabs(value) * relative);
    }
  }
  return 0;
}
