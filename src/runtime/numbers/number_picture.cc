#include "runtime/numbers/number_picture.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/errors/run_error.h"
#include "runtime/numbers/decimal_digits.h"

namespace orbendale {
namespace {

// The character at pos, or NUL beyond the end (NUL is no picture character).
char At(std::string_view text, std::size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

// Digit positions start here: "#", ".#", "$$" or "**".
bool StartsDigits(std::string_view text, std::size_t pos) {
  const char c = At(text, pos);
  const char next = At(text, pos + 1);
  return c == '#' || (c == '.' && next == '#') || (c == '$' && next == '$') ||
         (c == '*' && next == '*');
}

// "\", any number of blanks, "\".
bool StartsBackslashField(std::string_view text, std::size_t pos) {
  if (At(text, pos) != '\\') return false;
  ++pos;
  while (At(text, pos) == ' ') ++pos;
  return At(text, pos) == '\\';
}

enum class FieldKind { None, Digits, String };

FieldKind FieldAt(std::string_view text, std::size_t pos) {
  const char c = At(text, pos);
  if (c == '!' || c == '&' || StartsBackslashField(text, pos)) return FieldKind::String;
  if (StartsDigits(text, pos) || (c == '+' && StartsDigits(text, pos + 1))) {
    return FieldKind::Digits;
  }
  return FieldKind::None;
}

// Copies literal characters from pos up to the next field or the end; returns where it stopped.
std::size_t ReadLiteral(std::string_view text, std::size_t pos, std::string& out) {
  while (pos < text.size() && FieldAt(text, pos) == FieldKind::None) {
    if (text[pos] == '_' && pos + 1 < text.size()) ++pos;
    out += text[pos++];
  }
  return pos;
}

bool Continues(std::string_view text, std::size_t pos, std::string_view run) {
  return text.substr(std::min(pos, text.size()), run.size()) == run;
}

// Reads the digit field that starts at pos; returns the position after it.
std::size_t ReadDigitField(std::string_view text, std::size_t pos, PictureField& field) {
  int integers = 0;
  int point = 0;
  std::uint8_t options = 0;
  if (At(text, pos) == '+') {
    options |= OptionSignFirst;
    ++integers;
    ++pos;
  }
  if (Continues(text, pos, "**")) {
    options |= OptionAsteriskFill;
    integers += 2;
    pos += 2;
    if (At(text, pos) == '$') {
      options |= OptionCurrency;
      ++integers;
      ++pos;
    }
  } else if (Continues(text, pos, "$$")) {
    options |= OptionCurrency;
    integers += 2;
    pos += 2;
  }
  for (;; ++pos) {
    const char c = At(text, pos);
    const char next = At(text, pos + 1);
    if (c == ',' && (next == '#' || next == ',' || next == '.')) {
      options |= OptionThousands;
    } else if (c != '#') {
      break;
    }
    ++integers;
  }
  if (At(text, pos) == '.') {
    point = 1;
    for (++pos; At(text, pos) == '#'; ++pos) ++point;
  }
  if (Continues(text, pos, "^^^^^")) {
    options |= OptionExponent | OptionExponentWide;
    pos += 5;
  } else if (Continues(text, pos, "^^^^")) {
    options |= OptionExponent;
    pos += 4;
  }
  if ((options & OptionSignFirst) == 0) {
    if (At(text, pos) == '+') {
      options |= OptionSignAfter;
      ++pos;
    } else if (At(text, pos) == '-') {
      options |= OptionMinusAfter;
      ++pos;
    }
  }
  if (integers + point > kMaxFieldPositions) RaiseRunError(IllegalFunctionCall);
  field.integerPositions = static_cast<std::uint8_t>(integers);
  field.pointAndDecimals = static_cast<std::uint8_t>(point);
  field.options = options;
  return pos;
}

// The sign, the integer digits (or the single "0" when asked), then the point and decimals.
void AppendNumber(std::string& out, const DecimalDigits& rounded, const PictureField& field,
                  int integerDigits, bool negative, bool leadingZero) {
  if (negative) out += '-';
  for (int i = 0; i < integerDigits; ++i) out += rounded.DigitAt(i);
  if (integerDigits == 0 && leadingZero) out += '0';
  if (!field.HasPoint()) return;
  out += '.';
  // The first decimal is the digit after the e integer digits; with e < 0 the first -e
  // decimals are zeros, which DigitAt gives before d1.
  for (int i = 0; i < field.Decimals(); ++i) out += rounded.DigitAt(rounded.exponent + i);
}

// "%", the sign or a blank, P digits, the point and decimals, "E" and a signed two-digit
// exponent, with P = A - 1. A field with fewer than two integer positions gets one digit.
std::string ExponentForm(const DecimalDigits& exact, const PictureField& field) {
  const int before = std::max(field.integerPositions - 1, 1);
  const DecimalDigits rounded = RoundDigits(exact, before + field.Decimals());
  std::string out = "%";
  out += exact.sign == '-' ? '-' : ' ';
  for (int i = 0; i < before; ++i) out += rounded.DigitAt(i);
  if (field.HasPoint()) {
    out += '.';
    for (int i = 0; i < field.Decimals(); ++i) out += rounded.DigitAt(before + i);
  }
  const int power = rounded.exponent - before;
  out += 'E';
  out += power < 0 ? '-' : '+';
  const int magnitude = std::abs(power);
  if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
  out += static_cast<char>('0' + magnitude / 10 % 10);
  out += static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

NumberPicture ParsePicture(std::string_view text) {
  NumberPicture picture;
  picture.text = std::string(text);
  std::size_t pos = ReadLiteral(text, 0, picture.leadingText);
  if (pos == text.size()) return picture;
  if (FieldAt(text, pos) == FieldKind::String) RaiseRunError(TypeMismatch);
  pos = ReadDigitField(text, pos, picture.field);
  picture.hasField = true;
  ReadLiteral(text, pos, picture.trailingText);
  return picture;
}

std::string FormatField(const PictureField& field, float value) {
  const DecimalDigits exact = ToDecimalDigits(value);
  const DecimalDigits rounded = RoundDigits(exact, exact.exponent + field.Decimals());
  const int integerDigits = !rounded.IsZero() && rounded.exponent > 0 ? rounded.exponent : 0;
  // The sign belongs to the value: a negative value that rounds to zero keeps it.
  const bool negative = exact.sign == '-';
  const int needed = integerDigits + (negative ? 1 : 0);
  const int excess = needed - field.integerPositions;

  if (excess > 4) return ExponentForm(exact, field);
  std::string out;
  if (excess > 0) {
    out += '%';
    AppendNumber(out, rounded, field, integerDigits, negative, false);
    return out;
  }
  int fill = field.integerPositions - needed;
  const bool leadingZero = integerDigits == 0 && fill >= 1;
  if (leadingZero) --fill;
  out.append(static_cast<std::size_t>(fill), ' ');
  AppendNumber(out, rounded, field, integerDigits, negative, leadingZero);
  return out;
}

void FormatNumber(std::string_view picture, float value, std::string& out) {
  const NumberPicture parsed = ParsePicture(picture);
  if (!parsed.hasField) {
    out += parsed.leadingText;
    RaiseRunError(IllegalFunctionCall);
  }
  const std::string field = FormatField(parsed.field, value);
  out += parsed.leadingText;
  out += field;
  out += parsed.trailingText;
}

std::string FormatNumber(std::string_view picture, float value) {
  std::string out;
  FormatNumber(picture, value, out);
  return out;
}

}  // namespace orbendale
