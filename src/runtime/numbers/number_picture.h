// Number pictures: a picture text such as "####.##", in which "#" marks a digit position and
// "." the decimal point, lays out one single-precision value right-aligned in a field as wide
// as the picture. The bulletin writes its counts through "######", its percents through
// "####.##" and the average through "##.##".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbendale {

// The largest number of positions (A + B) of one digit field.
inline constexpr int kMaxFieldPositions = 24;

// Other picture characters a field may hold. They are recognised so that a field's extent is
// found, and recorded here; the layout does not apply them: the field is laid out as plain
// digit positions (the "+", "$$", "**" and "**$" positions and each "," count as integer
// positions; "^^^^" and a trailing "+" or "-" take no position).
enum PictureOption : std::uint8_t {
  OptionThousands = 1 << 0,     // "," among the integer positions
  OptionSignFirst = 1 << 1,     // leading "+"
  OptionSignAfter = 1 << 2,     // trailing "+"
  OptionMinusAfter = 1 << 3,    // trailing "-"
  OptionCurrency = 1 << 4,      // "$$" or "**$"
  OptionAsteriskFill = 1 << 5,  // "**" or "**$"
  OptionExponent = 1 << 6,      // "^^^^" (two exponent digits)
  OptionExponentWide = 1 << 7,  // "^^^^^" (three exponent digits)
};

struct PictureField {
  std::uint8_t integerPositions = 0;  // A: positions before the point
  std::uint8_t pointAndDecimals = 0;  // B: 0 without a point, else 1 + the decimals
  std::uint8_t options = 0;           // PictureOption bits

  bool HasPoint() const { return pointAndDecimals > 0; }
  int Decimals() const { return HasPoint() ? pointAndDecimals - 1 : 0; }  // D
  int Width() const { return integerPositions + pointAndDecimals; }       // W
};

// A picture text read up to the end of its first field.
struct NumberPicture {
  std::string text;          // the whole picture
  std::string leadingText;   // the literal characters before the field ("_" escapes applied)
  bool hasField = false;     // false for an empty picture or one without a field
  PictureField field;        // the first field, when there is one
  std::string trailingText;  // literal characters after it, up to the next field or the end
};

// Reads the picture. A field starts at "#", at "." followed by "#", or at "+", "$$" or "**"
// leading digit positions; it ends at the first character that cannot continue it. "!", "&"
// and "\" blanks "\" are string fields; "_" makes the next character literal. Raises error 13
// when the first field is a string field and error 5 when it has more than 24 positions. A
// picture without a field is returned with hasField false and all its text as leadingText.
NumberPicture ParsePicture(std::string_view text);

// The field text for the value: rounded half away from zero to the field's decimals and
// right-aligned in its width; "%" and the number when the number needs up to four positions
// more than the field has, "%" and the exponent form beyond. A non-finite value raises
// error 5.
std::string FormatField(const PictureField& field, float value);

// Appends the leading text, the field text and the trailing text to `out`. For a picture
// without a field (or an empty one) the picture's characters are appended to `out` first and
// then error 5 is raised, so a caller that writes `out` in its error path delivers them.
void FormatNumber(std::string_view picture, float value, std::string& out);

// The same text, returned; for a picture without a field its characters go with the error.
std::string FormatNumber(std::string_view picture, float value);

}  // namespace orbendale
