// A strict reader of JSON text, for tests that read a program's JSON output where no other
// JSON reader can run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbendale {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's bytes, escapes resolved (\u as UTF-8)
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in the order written

  // The member of an object; a null value when there is none.
  const JsonValue& operator[](std::string_view key) const;
};

// The one value of the text, with white space around it; nothing when the text is not
// exactly one JSON value.
std::optional<JsonValue> ReadJson(std::string_view text);

}  // namespace orbendale
