#include "runtime/files/line_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// Reads lines until the input ends; the last entry is "#62" when a read hit the end.
std::vector<std::string> ReadAll(std::string_view bytes, int reads) {
  MemoryByteReader reader(bytes);
  std::vector<std::string> lines;
  for (int i = 0; i < reads; ++i) {
    try {
      lines.push_back(ReadTextLine(reader));
    } catch (const RunError& error) {
      lines.push_back("#" + std::to_string(error.id()));
      break;
    }
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineInputTest, FollowsTheLineRules) {
  struct Case {
    std::string bytes;
    Lines expected;
  };
  const Case cases[] = {
      {"a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d", "#62"}},
      {"a\r\nb\r\nc\r\nd", {"a", "b", "c", "d", "#62"}},
      {"a\r\nb\r\nc\r\n", {"a", "b", "c", "#62"}},
      {"a\nb\nc\nd\n", {"a\nb\nc\nd\n", "#62"}},  // LF alone ends nothing
      {std::string("a\r\nb\r\n\x1A"
                   "c\r\nd\r\n"),
       {"a", "b", "#62"}},
      {std::string("a\r\nb\r\nc\x1A"
                   "x\r\nd\r\n"),
       {"a", "b", "c", "#62"}},
      {"A\n\rB\r\n", {"A\n\rB", "#62"}},
      {"A\n\n\rB\rC", {"A\n\n\rB", "C", "#62"}},
      {"A\r\rB\r\n", {"A", "", "B", "#62"}},
      {"A\rB", {"A", "B", "#62"}},  // a lone CR ends a line; the next byte begins the next
      {"\r\n\r\n", {"", "", "#62"}},
      {std::string("A\0B\r\n", 5), {"AB", "#62"}},
      {std::string("\r\x1A"), {"", "#62"}},
      {"  x \t\"q\",\r\n", {"  x \t\"q\",", "#62"}},
      {"\xB3\xDB\xFF\r\n", {"\xB3\xDB\xFF", "#62"}},
      {"", {"#62"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes, 6), c.expected) << testing::PrintToString(c.bytes);
  }
}

TEST(LineInputTest, LineBeyondStringSpaceIsOutOfStringSpace) {
  std::string longest(kMaxLineLength, 'x');
  EXPECT_EQ(ReadAll(longest + "\r\n", 1), Lines{longest});
  EXPECT_EQ(ReadAll(longest + "y\r\n", 1), Lines{"#14"});
  // Dropped NULs count as consumed: an endless run of them (/dev/zero) ends the line too.
  std::string half(kMaxLineLength / 2, 'x');
  EXPECT_EQ(ReadAll(half + std::string(kMaxLineLength - half.size(), '\0') + "\r\n", 1),
            Lines{half});
  EXPECT_EQ(ReadAll(half + std::string(kMaxLineLength, '\0') + "\r\n", 1), Lines{"#14"});
}

}  // namespace
}  // namespace orbendale
