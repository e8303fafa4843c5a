/*
 * Checks the text builders on byte-exact results, then on refused arguments, then at the length
 * limit, where ErrorOf turns the raised error into a number to compare.
 */
#include "runtime/files/text_building.h"

#include <gtest/gtest.h>

#include "runtime/errors/run_error.h"
#include "support/error_capture.h"

namespace orbendale {
namespace {

TEST(TextBuildingTest, JoinsAndRepeats) {
  EXPECT_EQ(JoinText("@0F", "\xDB\xDB"), "@0F\xDB\xDB");
  EXPECT_EQ(JoinText("", ""), "");
  // The expected text is built by count because a "\0" literal would convert to an empty string.
  EXPECT_EQ(CharacterText(0), std::string(1, '\0'));
  EXPECT_EQ(CharacterText(26), "\x1A");
  EXPECT_EQ(CharacterText(255), "\xFF");
  EXPECT_EQ(RepeatCharacter(3, 0xC4), "\xC4\xC4\xC4");
  // Only the first byte of a text argument is repeated, so "xyz" leaves no trace.
  EXPECT_EQ(RepeatCharacter(4, "\xDBxyz"), "\xDB\xDB\xDB\xDB");
  EXPECT_EQ(RepeatCharacter(0, 65), "");
  EXPECT_EQ(RepeatCharacter(0, "A"), "");
  EXPECT_EQ(Blanks(5), "     ");
  EXPECT_EQ(Blanks(0), "");
}

TEST(TextBuildingTest, RefusesArgumentsOutOfRange) {
  EXPECT_EQ(ErrorOf([] { CharacterText(-1); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { CharacterText(256); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { RepeatCharacter(-1, 65); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { RepeatCharacter(2, 256); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { RepeatCharacter(2, -1); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { RepeatCharacter(-1, "A"); }), IllegalFunctionCall);
  // An empty text has no first character to repeat and is refused even at count 0, where "A" gives
  // "".
  EXPECT_EQ(ErrorOf([] { RepeatCharacter(0, ""); }), IllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { Blanks(-1); }), IllegalFunctionCall);
}

TEST(TextBuildingTest, ATextHoldsAtMost32767Characters) {
  EXPECT_EQ(Blanks(32767).size(), 32767u);
  EXPECT_EQ(ErrorOf([] { Blanks(32768); }), OutOfStringSpace);
  // 32767 + 1 = 32768, one past the limit, though each part alone fits.
  EXPECT_EQ(ErrorOf([] { JoinText(std::string(32767, 'A'), "B"); }), OutOfStringSpace);
}

}  // namespace
}  // namespace orbendale
