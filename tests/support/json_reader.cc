/*
 * Parses JSON by recursive descent in one pass over the text. ReadJson gives a Reader the text,
 * takes one value and then requires the end. Value picks a method by the first character, and
 * Object and Array call back into Value for what they contain. All of them move the shared cursor
 * at_ forward, and a false from any of them ends the whole parse, so a half-filled value never
 * reaches the caller.
 */
#include "support/json_reader.h"

#include <cstdlib>

namespace orbendale {
namespace {

// Holds a view, not a copy, so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Value(JsonValue& value) {
    Space();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return String(value.text);
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::Bool;
      // Word has already moved the cursor, but c still holds the first letter, which tells true
      // from false.
      value.boolean = c == 't';
      return true;
    }
    // The kind is left alone, so null depends on the caller passing a fresh JsonValue.
    if (Word("null")) return true;
    return Number(value);
  }

  bool AtEnd() {
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Take(char c) {
    Space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Skips no white space itself. Near the end substr yields a shorter piece, which fails to match.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Object(JsonValue& value) {
    value.kind = JsonValue::Kind::Object;
    ++at_;
    // The empty object is settled before the loop, so after a comma another key is required and
    // {"a":1,} is refused.
    if (Take('}')) return true;
    do {
      std::string key;
      JsonValue member;
      Space();
      if (!String(key) || !Take(':') || !Value(member)) return false;
      value.members.emplace_back(std::move(key), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue& value) {
    value.kind = JsonValue::Kind::Array;
    ++at_;
    if (Take(']')) return true;
    do {
      JsonValue item;
      if (!Value(item)) return false;
      value.items.push_back(std::move(item));
    } while (Take(','));
    // After an item only a comma or the bracket will do: in [1 2] the 2 is neither, and the array
    // fails.
    return Take(']');
  }

  // Four hex digits give at most 0xFFFF, so three bytes suffice. For 0xE9: 0xC0 | 3 and 0x80 |
  // 0x29 give C3 A9.
  static void PutUtf8(unsigned code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      // Unsigned, since as a negative char a UTF-8 byte from 0x80 up would pass for a control
      // character below.
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      char escape = text_[at_++];
      // The two strings run in parallel: n is at index 5 of kFrom, and index 5 of kTo is the line
      // feed.
      constexpr std::string_view kFrom = "\"\\/bfnrt";
      constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      if (std::size_t i = kFrom.find(escape); i != std::string_view::npos) {
        out += kTo[i];
      } else if (escape == 'u' && at_ + 4 <= text_.size()) {
        std::string hex(text_.substr(at_, 4));
        char* end = nullptr;
        unsigned long code = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 4) return false;
        at_ += 4;
        PutUtf8(static_cast<unsigned>(code), out);
      } else {
        return false;
      }
    }
    return false;
  }

  bool Digits() {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(JsonValue& value) {
    std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    // A leading zero stands alone: 01 is read as 0, and the 1 left over makes ReadJson refuse the
    // text.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !Digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!Digits()) return false;
    }
    value.kind = JsonValue::Kind::Number;
    // strtod needs a terminating null, which a view does not promise, hence the copy.
    value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
  // Static, so the returned reference stays valid, and a chain of lookups through a missing member
  // ends in null. Of duplicate keys the first one written wins.
  static const JsonValue kNone;
  for (const auto& [name, value] : members) {
    if (name == key) return value;
  }
  return kNone;
}

std::optional<JsonValue> ReadJson(std::string_view text) {
  Reader reader(text);
  JsonValue value;
  if (!reader.Value(value) || !reader.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace orbendale
