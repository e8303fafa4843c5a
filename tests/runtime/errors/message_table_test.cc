/*
 * Checks the stored message table byte by byte, then the two ways to read it. LookupMessage takes
 * a stored identifier and returns no value if there is no record for it. ErrorMessage takes an
 * error number, finds ordinary ones under class 10h, and falls back to "Unprintable error".
 */
#include "runtime/errors/message_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orbendale {
namespace {

TEST(MessageTableTest, StoredFormHasSignatureRecordsAndEndMark) {
  std::span<const unsigned char> bytes = StoredMessageTable();
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "<<FMSG>>");
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xFF);
  // The first record: 1002h stored number byte first, then its text and NUL.
  EXPECT_EQ(bytes[8], 0x02);
  EXPECT_EQ(bytes[9], 0x10);
  // The explicit length 13 makes the terminating NUL part of the comparison.
  EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 23), std::string("Syntax error\0", 13));

  // Walking the records reaches the end mark exactly at the last two bytes.
  std::size_t at = 8;
  int perClass[256] = {};
  // Each pass reads one identifier, low byte first, then skips the text and its NUL. The first
  // record starts at 8 with 02h 10h, giving 1002h; its 12 characters occupy 10 to 21, the NUL is
  // at 22, and the next record starts at 23.
  for (;;) {
    ASSERT_LE(at + 2, bytes.size());
    unsigned id = bytes[at] | (bytes[at + 1] << 8);
    if (id == 0xFFFF) break;
    ++perClass[id >> 8];
    at += 2;
    while (bytes[at] != 0) ++at;
    ++at;
  }
  EXPECT_EQ(at + 2, bytes.size());
  // These are the 43 numbers from 1 to 255 with a message of their own, plus 10FFh, the record
  // that holds "Unprintable error".
  EXPECT_EQ(perClass[0x10], 44);
  EXPECT_EQ(perClass[0x80], 6);
  EXPECT_EQ(perClass[0x90], 2);
  EXPECT_EQ(perClass[0x94], 1);
}

TEST(MessageTableTest, LooksUpEveryClass) {
  const struct {
    std::uint16_t id;
    const char* text;
  } cases[] = {
      {0x1002, "Syntax error"},
      {0x1006, "Overflow"},
      {0x1039, "Device I/O error"},
      {0x103D, "Disk full"},
      {0x104B, "Path/File access error"},
      {0x104C, "Path not found"},
      {0x10FF, "Unprintable error"},
      {0x8007, "Hit any key to return to system"},
      {0x8008, " in "},
      {0x8009, " of "},
      {0x800A, "line "},
      {0x800B, "module "},
      {0x800C, " at address "},
      {0x9000, "String space corrupt"},
      {0x9007, "Out of stack space"},
      {0x9400, "No line number in "},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> text = LookupMessage(c.id);
    ASSERT_TRUE(text.has_value()) << std::hex << c.id;
    EXPECT_EQ(*text, c.text) << std::hex << c.id;
  }
}

TEST(MessageTableTest, IdentifiersWithoutRecordHaveNoText) {
  // Ordinary errors are stored under class 10h only; the end mark is no record.
  for (std::uint16_t id : {0x0039, 0x1001, 0x1008, 0x10FE, 0x8000, 0x800D, 0x9001, 0xFFFF}) {
    EXPECT_FALSE(LookupMessage(id).has_value()) << std::hex << id;
  }
}

TEST(MessageTableTest, ReportMessageOfOrdinaryAndFatalErrors) {
  // 57 is 39h, so the text comes from record 1039h; numbers such as 9000h are looked up as they
  // stand.
  EXPECT_EQ(ErrorMessage(57), "Device I/O error");
  EXPECT_EQ(ErrorMessage(71), "Disk not ready");
  EXPECT_EQ(ErrorMessage(2), "Syntax error");
  EXPECT_EQ(ErrorMessage(76), "Path not found");
  EXPECT_EQ(ErrorMessage(0x9000), "String space corrupt");
  EXPECT_EQ(ErrorMessage(0x9007), "Out of stack space");
  EXPECT_EQ(ErrorMessage(0x9001), "Unprintable error");
}

TEST(MessageTableTest, ExactlyTheNumbersWithoutRecordAreUnprintable) {
  // 255 belongs here although record 10FFh exists, because that record's own text is "Unprintable
  // error".
  std::set<int> unprintable = {1, 8, 12, 15, 17, 18, 26, 60, 65, 66, 255};
  for (int n = 21; n <= 23; ++n) unprintable.insert(n);
  for (int n = 28; n <= 38; ++n) unprintable.insert(n);
  for (int n = 41; n <= 49; ++n) unprintable.insert(n);
  for (int n = 77; n <= 254; ++n) unprintable.insert(n);
  for (int n = 1; n <= 255; ++n) {
    bool shownUnprintable = ErrorMessage(static_cast<std::uint16_t>(n)) == "Unprintable error";
    EXPECT_EQ(shownUnprintable, unprintable.count(n) == 1) << n;
  }
}

}  // namespace
}  // namespace orbendale
