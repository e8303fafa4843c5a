// The tests' JSON reader must refuse what a strict parser refuses, or the check's JSON tests
// would pass on broken output.
#include "support/json_value.h"

#include <gtest/gtest.h>

namespace orbendale {
namespace {

TEST(JsonValueTest, ReadsValidDocuments) {
  auto json = ParseJson(R"( {"a":[1,-2.5e3,true,null,"\u00e9\"\\"],"b":{}} )");
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["a"][1].number, -2500);
  EXPECT_TRUE((*json)["a"][2].boolean);
  EXPECT_EQ((*json)["a"][4].text, "\xC3\xA9\"\\");
  EXPECT_EQ((*json)["b"].kind, JsonValue::Kind::Object);
  EXPECT_EQ((*json)["missing"].kind, JsonValue::Kind::Null);
}

TEST(JsonValueTest, RefusesInvalidDocuments) {
  for (const char* text : {"", "{\"a\":1,}", "[1 2]", "01", "1.", "\"\x01\"", "\"\xC3\"",
                           "\"\xED\xA0\x80\"", "\"\\ud800\"", "\"\\x41\"", "{} {}", "{\"a\"}",
                           "tru", "\"open", "{", "{\"a\" 1}", "-", "\"tab\there\"", "{'a':1}"}) {
    EXPECT_FALSE(ParseJson(text)) << text;
  }
}

}  // namespace
}  // namespace orbendale
