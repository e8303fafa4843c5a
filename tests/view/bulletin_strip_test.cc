/*
 * Checks that StripBulletin takes out colour codes and display words and leaves the other bytes,
 * line ends included, as they were.
 */
#include "view/bulletin_strip.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_bulletin.h"

namespace orbendale {
namespace {

TEST(StripTest, WorkedExampleKeepsItsBytesAndLineEndsWithoutCodes) {
  const std::string stripped = StripBulletin(FourRecordBulletin());
  EXPECT_EQ(stripped.find("@X"), std::string::npos);
  EXPECT_EQ(stripped.find("@CLS@"), std::string::npos);
  const auto lines = SplitLines(stripped, "\r\n");
  ASSERT_EQ(lines.size(), 22U);
  EXPECT_EQ(stripped.substr(stripped.size() - 2), "\r\n");
  // The first line held nothing but codes, so only its line end is left.
  EXPECT_EQ(lines[0], "");
  for (std::size_t line = 1; line <= 20; ++line) EXPECT_EQ(lines[line].size(), 78U) << line + 1;
  EXPECT_EQ(lines[4], "\xdb\xdb\xdb\xb3    2 - 9    \xb3\xb3     3 \xb3\xb3  75.00 " +
                          std::string(38, '\xdf') + "\xb3\xdb\xdb\xdb");
  EXPECT_EQ(lines[21], std::string(24, ' ') + "Average Calls Per User = %305.25");
}

TEST(StripTest, LeavesLiteralAtSignsAndEverythingFromTheEndMarkOn) {
  // "@X1" is cut short by the next "@" and stays as text, while "@PAUSE@" goes. After byte 26 even
  // a whole "@X07" is kept.
  EXPECT_EQ(StripBulletin("@@X07a@X1@PAUSE@b\nc\x1a@X07SAUCE"), "@a@X1b\nc\x1a@X07SAUCE");
}

}  // namespace
}  // namespace orbendale
