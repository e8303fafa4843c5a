/*
 * Checks ReadJson on one document that holds every kind of value, and on malformed texts that must
 * give nothing.
 */
#include "support/json_reader.h"

#include <gtest/gtest.h>

namespace orbendale {
namespace {

TEST(JsonReader, ReadsTheValuesAProgramWrites) {
  auto value = ReadJson(
      " {\"a\":[1,-2.5e3,0.25],\"b\":{\"t\":true,\"f\":false,\"n\":null},"
      "\"s\":\"C:\\\\BBS \\\"x\\\"\\n\\u00e9\"}\r\n");
  ASSERT_TRUE(value);
  ASSERT_EQ((*value)["a"].items.size(), 3u);
  // -2500 is exact in a double, so plain equality is enough.
  EXPECT_EQ((*value)["a"].items[1].number, -2500);
  EXPECT_TRUE((*value)["b"]["t"].boolean);
  EXPECT_EQ((*value)["b"]["f"].kind, JsonValue::Kind::Bool);
  EXPECT_FALSE((*value)["b"]["f"].boolean);
  EXPECT_EQ((*value)["b"]["n"].kind, JsonValue::Kind::Null);
  EXPECT_EQ((*value)["s"].text, "C:\\BBS \"x\"\n\xC3\xA9");
  EXPECT_EQ((*value)["missing"].kind, JsonValue::Kind::Null);
}

TEST(JsonReader, RefusesWhatIsNotExactlyOneValue) {
  // 01 and {} {} start with a valid value and fail only at the check for the end of the text; the
  // others fail inside the value itself.
  for (const char* text : {"", "{", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "01", "1.", "-", "\"a\\x\"",
                           "\"tab\there\"", "\"open", "{} {}", "tru", "{'a':1}"}) {
    EXPECT_FALSE(ReadJson(text)) << text;
  }
}

}  // namespace
}  // namespace orbendale
