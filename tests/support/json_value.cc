/*
 * Parses JSON text into a tree and checks UTF-8. ParseJson runs a Parser whose Document reads one
 * value at depth 0 and refuses anything but white space after it. Value chooses by the first
 * character, and Object and Array recurse through it with the depth raised by one. The methods
 * share the cursor at_, and the first failure ends the parse with no tree. String decodes escapes
 * as it goes and passes the raw bytes to IsValidUtf8 at the closing quote.
 */
#include "support/json_value.h"

#include <cstdlib>

namespace orbendale {
namespace {

// The shared answer for failed lookups, so chained lookups need no check at each step.
const JsonValue kNull;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    JsonValue value;
    if (!Value(value, 0)) return std::nullopt;
    SkipSpace();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Bounds the recursion, so deeply nested text fails instead of exhausting the stack. The
  // outermost value has depth 0: 65 nested arrays are accepted, a 66th is refused.
  static constexpr int kMaxDepth = 64;

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Take(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Does not skip white space, which String needs: the second half of a surrogate pair must follow
  // the first directly.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    SkipSpace();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return String(value.text);
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::Bool;
      value.boolean = c == 't';
      return true;
    }
    // value.kind stays at its default Null; callers pass a fresh JsonValue.
    if (Word("null")) return true;
    return Number(value);
  }

  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++at_;
    if (Take('}')) return true;
    do {
      SkipSpace();
      std::string key;
      JsonValue member;
      // String steps over its first character without looking at it, so the quote must be checked
      // here. Without that, {'a':1} would get past the opening of the key.
      if (at_ >= text_.size() || text_[at_] != '"' || !String(key) || !Take(':') ||
          !Value(member, depth + 1)) {
        return false;
      }
      // Duplicate keys are all kept, in the order written; lookup by key finds the first.
      value.members.emplace_back(std::move(key), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++at_;
    // Only an empty array may close here. After a comma Value must succeed, so [1,] fails on the
    // bracket.
    if (Take(']')) return true;
    do {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool Digits() {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool Number(JsonValue& value) {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // No digit may follow a leading zero: 01 stops after the 0, and Document refuses the remaining
    // 1.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    // The comma operator steps over the point before asking for digits, so 1. fails.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !Digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!Digits()) return false;
    }
    value.kind = JsonValue::Kind::Number;
    // The copy supplies the terminating null strtod needs; the view runs on into the rest of the
    // text.
    value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which String ensures. 0x1F600 takes
  // the last branch and becomes F0 9F 98 80.
  static void PutUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      // 16 marks a character that is no hex digit. For 00e9 the code goes 0, 0, 14, 233.
      unsigned digit = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : 16;
      if (digit == 16) return false;
      code = code * 16 + digit;
    }
    return true;
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    // Marks the raw text, since out holds decoded characters and cannot be used to check the
    // source bytes.
    std::size_t start = at_;
    while (at_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        // at_ is already past the closing quote, hence the 1 taken off. Escapes are plain ASCII in
        // the raw text and do not disturb the check.
        return IsValidUtf8(text_.substr(start, at_ - 1 - start));
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      if (++at_ >= text_.size()) return false;
      char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            unsigned low;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            // A low surrogate with no high one before it.
            return false;
          }
          PutUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return value;
  }
  return kNull;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  // Also covers values that are not arrays, since their items are empty.
  return index < items.size() ? items[index] : kNull;
}

std::optional<JsonValue> ParseJson(std::string_view text) { return Parser(text).Document(); }

bool IsValidUtf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    // C0 and C1 could only start overlong forms, and F5 and up would exceed 0x10FFFF. These and
    // stray continuation bytes get length 0.
    int length = lead < 0x80                   ? 1
                 : lead >= 0xC2 && lead < 0xE0 ? 2
                 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5 ? 4
                                               : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    // The mask strips the length bits from the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    unsigned code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
      auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates show only in the finished code: ED A0 80 decodes to 0xD800.
    // Two-byte forms need no test, as a lead from C2 up gives at least 0x80.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace orbendale
