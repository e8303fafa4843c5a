/*
 * Runs the real program in a temporary board directory and checks the bytes it leaves there. Each
 * test writes a configuration and usually a user file, calls RunOrbendale, then reads back the
 * bulletin. WorkedExampleBulletin builds the expected text for calls of 5, 7, 9 and 1200, and
 * three tests compare against it, so a layout change must be made there too. The other tests cover
 * row widths and the cases where no bulletin may be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/end_to_end.h"
#include "support/user_file_builder.h"

namespace orbendale {
namespace {

// The cast lets codes above 127, such as 219, become one raw byte each; a count of 0 gives an
// empty string, which rows without a bar rely on.
std::string Bytes(int count, int code) { return std::string(count, static_cast<char>(code)); }
std::string B(int code) { return Bytes(1, code); }

// The panel of a board whose user file holds four records with 5, 7, 9 and 1200 calls,
// written out here piece by piece from the layout of the bulletin.
std::string WorkedExampleBulletin() {
  const std::string crlf = "\r\n";
  const std::string left = "@X0F" + B(219) + "@X07" + B(219) + "@X11" + B(219);
  const std::string right = "@X11" + B(219) + "@X07" + B(219) + "@X08" + B(219);
  std::string out;
  out += "@X0F@MOREOFF@@BREAKON@@CLS@" + crlf;
  out += "@X0F" + B(219) + "@X7F" + Bytes(29, 223);
  out += "@X71 Pendravoltaskins @X7F" + Bytes(29, 223);
  out += "@X08" + B(219) + crlf;
  out += left + "@X10" + B(218) + Bytes(3, 196);
  out += "@X1F Calls @X10" + Bytes(3, 196) + "@X19" + B(191);
  out += "@X10" + B(218) + "@X1F Users @X19" + B(191);
  out += "@X10" + B(218) + Bytes(28, 196);
  out += "@X1F % of Total Users @X19" + B(191);
  out += right + crlf;
  const char* labels[] = {"      1      ", "    2 - 9    ", "   10 - 24   ", "   25 - 49   ",
                          "   50 - 74   ", "   75 - 99   ", "  100 - 199  ", "  200 - 299  ",
                          "  300 - 399  ", "  400 - 499  ", "  500 - 599  ", "  600 - 699  ",
                          "  700 - 799  ", "  800 - 899  ", "  900 - 999  ", " 1000 and up "};
  for (int row = 0; row < 16; ++row) {
    std::string count = "     0", percent = "   0.00";
    int bar = 0;
    // Calls 5, 7 and 9 fall in "2 - 9": 3 of 4 users is 75.00 percent. Bars are scaled to the
    // fullest row, not to 100 percent, so this one takes all 38 cells.
    if (row == 1) count = "     3", percent = "  75.00", bar = 38;
    // The single user with 1200 calls is a third of the fullest row: 38 / 3 = 12.67, cut down to
    // 12 cells.
    if (row == 15) count = "     1", percent = "  25.00", bar = 12;
    out += left + "@X10" + B(179) + "@X1B" + labels[row];
    out += "@X19" + B(179) + "@X10" + B(179) + "@X1B" + count;
    out += " @X19" + B(179) + "@X10" + B(179) + "@X1B" + percent;
    // Blanks fill what the bar leaves of its 38 cells, so the row's length does not depend on its
    // percentage.
    out += " @X1A" + Bytes(bar, 223) + Bytes(38 - bar, ' ') + "@X19" + B(179);
    out += right + crlf;
  }
  out += left + "@X10" + B(192) + "@X19" + Bytes(13, 196) + B(217);
  out += "@X10" + B(192) + "@X19" + Bytes(7, 196) + B(217);
  // 46 is the inner width of the last box: 7 for the percentage, 1 blank and 38 for the bar.
  out += "@X10" + B(192) + "@X19" + Bytes(46, 196) + B(217);
  out += right + crlf;
  out += "@X0F" + B(219) + "@X78" + Bytes(15, 220);
  out += "@X70 Dorvex v2.0 * Sample Board * +1 555 555 0100 ";
  out += "@X78" + Bytes(15, 220) + "@X08" + B(219) + crlf;
  // (5 + 7 + 9 + 1200) / 4 = 305.25, too wide for "##.##", so it is printed in full behind a
  // percent sign.
  out += std::string(24, ' ') + "@X0E" + "Average Calls Per User = " + "%305.25" + crlf;
  return out;
}

TEST(BulletinEndToEnd, WorkedExampleMatchesTheLayoutByteForByte) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, kBanner);
  std::string bulletin = dir.Read("CALLS.BBS");
  EXPECT_EQ(bulletin, WorkedExampleBulletin());
  EXPECT_EQ(bulletin.size(), 2865u + 2);  // "%305.25" is two bytes wider than "##.##"
  // The Windows build is held to the same bytes (tests/e2e/win32/).
  EXPECT_EQ(bulletin, ReadFileBytes(std::string(ORBENDALE_TEST_DATA) + "/worked_example.bbs"));
  // The exact list also fails on a leftover temporary file.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "DORVEX.CFG", "USERS.DAT"}));
}

TEST(BulletinEndToEnd, FullAndEmptyBarsKeepRowsAt142Bytes) {
  TempDirectory dir;
  WriteConfig(dir, "", "CALLS");
  dir.Write("USERS.DAT", UserFileBytes({3}));
  RunOrbendale(dir.path());
  std::string bulletin = dir.Read("CALLS.BBS");
  EXPECT_EQ(bulletin.size(), 2865u);
  EXPECT_NE(bulletin.back(), '\x1A');
  std::size_t start = 0;
  int line = 0;
  while (start < bulletin.size()) {
    std::size_t end = bulletin.find("\r\n", start);
    // This must be an ASSERT: going on with npos would wrap start round to 1 and scan the text
    // again.
    ASSERT_NE(end, std::string::npos);
    ++line;
    if (line >= 3 && line <= 19) {
      EXPECT_EQ(end - start, 142u) << "line " << line;
    }
    start = end + 2;
  }
  EXPECT_EQ(line, 22);
  // Row 3 of the table holds every user: a full bar; row 1 holds none: only blanks.
  EXPECT_NE(bulletin.find(" @X1A" + Bytes(38, 223) + "@X19"), std::string::npos);
  EXPECT_NE(bulletin.find(" @X1A" + Bytes(38, ' ') + "@X19"), std::string::npos);
}

TEST(BulletinEndToEnd, OldBulletinIsReplacedWhole) {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  // The old file is longer than the new bulletin's 2867 bytes, so overwriting without truncating
  // would leave a tail of it.
  dir.Write("CALLS.BBS", std::string(10000, 'o'));
  RunOrbendale(dir.path());
  EXPECT_EQ(dir.Read("CALLS.BBS"), WorkedExampleBulletin());
}

TEST(BulletinEndToEnd, RefusedNamesLeaveTheOldBulletinUntouched) {
  // Line 3 of the configuration, and the name of an old bulletin that must survive.
  struct Case {
    std::string line3;
    std::string oldName;
  };
  const Case cases[] = {
      {"", ".BBS"},
      {"CALLS.TXT", "CALLS.TXT.BBS"},
      {"BULLETIN1", "BULLETIN1.BBS"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    WriteConfig(dir, "", c.line3);
    dir.Write("USERS.DAT", UserFileBytes({5}));
    dir.Write(c.oldName, "old bulletin");
    RunResult run = RunOrbendale(dir.path());
    // A refusal shows in neither the exit status nor the output; only the untouched file tells.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(dir.Read(c.oldName), "old bulletin") << c.line3;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{c.oldName, "DORVEX.CFG", "USERS.DAT"}));
  }
}

TEST(BulletinEndToEnd, RelativeDirectoryAndMixedCaseNames) {
  TempDirectory dir;
  dir.MakeDirectory("Boards/Main");
  // Both configured paths must reach Boards/Main, one through backslashes and lower case, while
  // the bulletin keeps the spelling "Calls".
  WriteConfig(dir, "boards\\main\\", "Boards/Main/Calls");
  dir.Write("Boards/Main/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  RunOrbendale(dir.path());
  EXPECT_EQ(dir.Read("Boards/Main/Calls.BBS"), WorkedExampleBulletin());
}

TEST(BulletinEndToEnd, FilesWithoutAWholeRecordWriteNoBulletin) {
  // 1023 bytes is one short of a whole 1024-byte record.
  for (std::size_t size : {0u, 1023u}) {
    TempDirectory dir;
    WriteConfig(dir, "", "CALLS");
    dir.Write("USERS.DAT", std::string(size, 'x'));
    dir.Write("CALLS.BBS", "old");
    RunResult run = RunOrbendale(dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "old");
  }
}

TEST(BulletinEndToEnd, MissingUserFileIsCreatedAndNoBulletinWritten) {
  TempDirectory dir;
  WriteConfig(dir, "", "CALLS");
  RunResult run = RunOrbendale(dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.Read("USERS.DAT"), "");
  EXPECT_FALSE(dir.Exists("CALLS.BBS"));
}

}  // namespace
}  // namespace orbendale
