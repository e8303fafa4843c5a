/*
 * Checks how a typed name becomes a full DOS path or an error number. Most tests hand a name and a
 * current directory to Outcome, which runs NormaliseDosName and turns either the full name or the
 * thrown RunError into one string, so accepted and refused names can share a table. The current
 * directory comes in as a DosDirectory value, so the tests need no real directory. The last tests
 * look closer: at the upper-case and spelled parts of the DosPath, at NormaliseDosPart for a
 * single part, and at FaultOfDosPart for the rule a part breaks.
 */
#include "runtime/files/dos_name.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// The board's directory, as the host spells it.
const DosDirectory kInBbs{true, {"BBS"}, {"bbs"}};

// The full name, or "error N".
std::string Outcome(std::string_view name, const DosDirectory& current = kInBbs) {
  try {
    return NormaliseDosName(name, current).FullName();
  } catch (const RunError& error) {
    // Cannot be mistaken for an accepted name, since those begin with a drive letter and a colon.
    return "error " + std::to_string(error.number());
  }
}

struct NameCase {
  // A std::string, not a C string: the case "A\0B" is built with length 3 and would otherwise end
  // after "A".
  std::string name;
  std::string expected;
};

// 13 parts of 9 characters ("\AAAAAAAA") after "C:" make 119 characters.
const std::string kLong = [] {
  std::string path;
  // Each part brings its own leading backslash and none ends the path, so a case can put "C:"
  // before it and "\NAME" after it without doubling or losing a separator.
  for (int i = 0; i < 13; ++i) path += "\\AAAAAAAA";
  return path;
}();

// Has to stay below kLong: objects of one file are initialised from top to bottom, and the length
// cases build on it. There 119 characters plus "\ABCDEF.XY" (10) make 129 and pass, while one more
// letter is refused even if ".." would drop the part again. "\ABCDE.XYZW" passes because its
// extension is cut to three before the count.
const NameCase kCases[] = {
    // No name, devices, drives.
    NameCase{"", "error 52"},
    NameCase{"LPT1:X", "error 68"},
    NameCase{"lpt1:", "error 68"},
    NameCase{"Com2:FOO", "error 68"},
    NameCase{"KYBD:", "error 68"},
    NameCase{"SCRN:", "error 68"},
    NameCase{"CONS:", "error 68"},
    NameCase{"PIPE:x", "error 68"},
    NameCase{"LPT4:X", "error 64"},
    NameCase{"LPT1", "C:\\BBS\\LPT1"},
    NameCase{"D:X", "error 68"},
    NameCase{"d:\\X", "error 68"},
    NameCase{"1:X", "error 64"},
    // Upper case, current drive and directory, slashes.
    NameCase{"users.dat", "C:\\BBS\\USERS.DAT"},
    NameCase{"c:users.dat", "C:\\BBS\\USERS.DAT"},
    NameCase{"\\users.dat", "C:\\USERS.DAT"},
    NameCase{"C:\\Bbs\\Users.Dat", "C:\\BBS\\USERS.DAT"},
    NameCase{"/bbs/calls", "C:\\BBS\\CALLS"},
    NameCase{"c:/bbs\\files/x", "C:\\BBS\\FILES\\X"},
    NameCase{"C:", "C:\\BBS"},
    NameCase{"C:\\", "C:\\"},
    NameCase{"\\", "C:\\"},
    NameCase{"A\\\\B", "C:\\BBS\\A\\B"},
    NameCase{"\x84X.BBS", "C:\\BBS\\\x84X.BBS"},  // bytes above 127 stay as they are
    // Blanks: an 8.3 entry pads the base name and the extension with them, so blanks that end
    // either are no part of the name; others are.
    NameCase{" CALLS .BBS", "C:\\BBS\\ CALLS.BBS"},
    NameCase{"CALLS .BBS", "C:\\BBS\\CALLS.BBS"},
    NameCase{"CALLS   .BB ", "C:\\BBS\\CALLS.BB"},
    NameCase{"A B.C D", "C:\\BBS\\A B.C D"},
    NameCase{"CALLS. ", "C:\\BBS\\CALLS"},
    NameCase{"ABCDEFGH .BBS", "C:\\BBS\\ABCDEFGH.BBS"},
    NameCase{"ABCDEFGH ", "C:\\BBS\\ABCDEFGH"},
    NameCase{"ABCDEFGHI  ", "C:\\BBS\\ABCDEFGH.I"},
    NameCase{"ABCDEFGHIJ  K", "C:\\BBS\\ABCDEFGH.IJ"},
    NameCase{"BBS \\ OUT \\CALLS .BBS", "C:\\BBS\\BBS\\ OUT\\CALLS.BBS"},
    NameCase{"ABCDEFGHI .BBS", "error 64"},
    NameCase{" .BBS", "error 64"},
    NameCase{"   ", "error 64"},
    NameCase{"A\\ \\B", "error 64"},
    // "." and "..".
    NameCase{".\\X", "C:\\BBS\\X"},
    NameCase{"..\\X", "C:\\X"},
    NameCase{"A\\..\\B", "C:\\BBS\\B"},
    NameCase{"\\A\\.\\B\\..\\C", "C:\\A\\C"},
    NameCase{"..", "C:\\"},
    NameCase{"\\..\\X", "error 64"},
    NameCase{"C:\\..\\X", "error 64"},
    NameCase{"..\\..\\X", "error 64"},
    // Eight and three.
    NameCase{"BULLETIN.BBS", "C:\\BBS\\BULLETIN.BBS"},
    NameCase{"BULLETIN1.BBS", "error 64"},
    NameCase{"newsletters", "C:\\BBS\\NEWSLETT.ERS"},
    NameCase{"ABCDEFGHIJKLMNOP", "C:\\BBS\\ABCDEFGH.IJK"},
    NameCase{"ABCDEFGHIJK.X", "error 64"},
    NameCase{"CALLS.BBSX", "C:\\BBS\\CALLS.BBS"},
    NameCase{"LONGDIRECTORY\\X", "C:\\BBS\\LONGDIRE.CTO\\X"},
    NameCase{"A.", "C:\\BBS\\A"},
    NameCase{"ABCDEFGH.", "C:\\BBS\\ABCDEFGH"},
    // Points.
    NameCase{".BBS", "error 64"},
    NameCase{"\\BBS\\.BBS", "error 64"},
    NameCase{"...", "error 64"},
    NameCase{"A.B.C", "error 64"},
    NameCase{"A..B", "error 64"},
    NameCase{"CALLS.BBS.", "error 64"},
    // Refused characters, also in a part that is cut away.
    NameCase{"*.BBS", "error 64"},
    NameCase{"A?", "error 64"},
    NameCase{"CALLS.BB*", "error 64"},
    NameCase{"CALLS.BBS*", "error 64"},
    NameCase{"ABCDEFGHIJKL*", "error 64"},
    NameCase{"A\"B", "error 64"},
    NameCase{std::string("A\0B", 3), "error 64"},
    NameCase{"A\tB", "error 64"},
    NameCase{"A\x1F", "error 64"},
    NameCase{"A\x7F", "error 64"},
    NameCase{"X\\A:B", "error 64"},
    NameCase{"C:\\X:", "error 64"},
    // Length: 129 characters at most, also on the way.
    NameCase{kLong + "\\ABCDEF.XY", "C:" + kLong + "\\ABCDEF.XY"},
    NameCase{kLong + "\\ABCDEF.XYZ", "error 64"},
    NameCase{kLong + "\\ABCDEF.XYZ\\..", "error 64"},
    NameCase{kLong + "\\ABCDE.XYZW", "C:" + kLong + "\\ABCDE.XYZ"},
};

// 52 is for the empty name, 68 for a device or a drive that is not there, 64 for a name that
// breaks the rules. So "LPT1:X" gives 68 but "LPT4:X" 64. A base name without a point runs over
// into the extension ("newsletters" becomes NEWSLETT.ERS); with a point, a ninth character is
// refused.
TEST(NameRulesTest, NormalisesOrRefuses) {
  for (const NameCase& c : kCases) EXPECT_EQ(Outcome(c.name), c.expected) << "name: " << c.name;
}

TEST(NameRulesTest, RefusesEachSpecialCharacter) {
  // The string_view leaves out the literal's closing NUL, which a loop over the bare literal would
  // also try.
  for (char c : std::string_view("+,:;<=>[]|\"*?")) {
    // The character stands third, so a colon here cannot pass for the one after a drive letter,
    // and the rest of the name is valid.
    std::string name = std::string("AB") + c + "C.BBS";
    EXPECT_EQ(Outcome(name), "error 64") << "character " << c;
  }
}

// Where the host reserves device names, a part that is one reaches a device, wherever it
// stands; elsewhere it is a name like any other.
TEST(NameRulesTest, ReservedDeviceNamesAreRefusedOnlyWhereTheHostHasThem) {
  DosDirectory windows = kInBbs;
  windows.reservedDeviceNames = true;
  // Case, an extension and blanks before the point do not hide a device, and it counts in any part
  // of the path, not just the last.
  const char* const devices[] = {
      "CON",         "PRN",      "AUX",      "NUL",        "COM1.BBS",         "COM3.BBS",
      "com9",        "LPT1.BBS", "Lpt9",     "CONIN$.BBS", "conout$",          "NUL .BBS",
      "NUL.",        "nul.txt",  "SUB\\CON", "CON\\X.BBS", "\\AUX\\USERS.DAT",
      "COM\xFD.BBS",  // COM with a superscript two
  };
  for (const char* name : devices) {
    EXPECT_EQ(Outcome(name, windows), "error 68") << name;
    // Only the absence of 68 is checked, since each name has a different result without the flag.
    EXPECT_NE(Outcome(name), "error 68") << name;
  }
  // Near misses: a letter too many, a digit outside 1 to 9, no digit at all. In "AUX\..\CALLS" the
  // device part is gone once ".." is resolved.
  const NameCase names[] = {
      {"CONX.BBS", "C:\\BBS\\CONX.BBS"}, {"COM0.BBS", "C:\\BBS\\COM0.BBS"},
      {"LPT10", "C:\\BBS\\LPT10"},       {"NULL.BBS", "C:\\BBS\\NULL.BBS"},
      {"CONOUT", "C:\\BBS\\CONOUT"},     {"XCON.BBS", "C:\\BBS\\XCON.BBS"},
      {"COM", "C:\\BBS\\COM"},           {"AUX\\..\\CALLS", "C:\\BBS\\CALLS"},
  };
  for (const NameCase& c : names) EXPECT_EQ(Outcome(c.name, windows), c.expected) << c.name;
  EXPECT_EQ(Outcome("NUL .BBS"), "C:\\BBS\\NUL.BBS");
  EXPECT_EQ(Outcome("SUB\\CON"), "C:\\BBS\\SUB\\CON");
}

TEST(NameRulesTest, UnknownCurrentDirectoryRefusesOnlyRelativeNames) {
  const DosDirectory unknown{false, {}, {}};
  EXPECT_EQ(Outcome("USERS.DAT", unknown), "error 68");
  // A drive letter with no slash behind it leaves the name relative, so it still needs the unknown
  // directory.
  EXPECT_EQ(Outcome("C:USERS.DAT", unknown), "error 68");
  EXPECT_EQ(Outcome("C:\\BBS\\USERS.DAT", unknown), "C:\\BBS\\USERS.DAT");
  EXPECT_EQ(Outcome("/USERS.DAT", unknown), "C:\\USERS.DAT");
}

TEST(NameRulesTest, DrivesAreTheHostsOwn) {
  // The host has drives C: and D:; the process stands in D:\BBS.
  DosDirectory onD{true, {"BBS"}, {"bbs"}, 'D', DriveBit('C') | DriveBit('D')};
  EXPECT_EQ(Outcome("USERS.DAT", onD), "D:\\BBS\\USERS.DAT");
  EXPECT_EQ(Outcome("d:users.dat", onD), "D:\\BBS\\USERS.DAT");
  EXPECT_EQ(Outcome("\\CALLS.BBS", onD), "D:\\CALLS.BBS");
  EXPECT_EQ(Outcome("C:\\BBS\\USERS.DAT", onD), "C:\\BBS\\USERS.DAT");
  // Another drive's relative names start at its root.
  EXPECT_EQ(Outcome("C:USERS.DAT", onD), "C:\\USERS.DAT");
  // C: starts at its root here, so ".." has nothing to climb to, as with "\..\X".
  EXPECT_EQ(Outcome("C:..", onD), "error 64");
  EXPECT_EQ(Outcome("E:\\USERS.DAT", onD), "error 68");
  // kInBbs leaves the last two fields at their defaults, which give it C: but no D:.
  EXPECT_EQ(Outcome("D:\\USERS.DAT", kInBbs), "error 68");
}

TEST(NameRulesTest, CurrentDirectoryCountsTowardsTheLength) {
  DosDirectory deep{true, {}, {}};
  for (int i = 0; i < 13; ++i) {
    // Both lists grow together, one spelling for each part; thirteen parts give the same 119
    // characters as "C:" + kLong.
    deep.parts.push_back("AAAAAAAA");
    deep.spelled.push_back("aaaaaaaa");
  }
  EXPECT_EQ(Outcome("ABCDEF.XY", deep), "C:" + kLong + "\\ABCDEF.XY");
  EXPECT_EQ(Outcome("ABCDEF.XYZ", deep), "error 64");
  // A name from the root takes nothing from the current directory, so the extension that was one
  // too long above now fits.
  EXPECT_EQ(Outcome("\\ABCDEF.XYZ", deep), "C:\\ABCDEF.XYZ");
}

TEST(NameRulesTest, KeepsTheSpellingBesideTheUpperCaseForm) {
  const DosDirectory current{true, {"BBS", "NEWSLETT.ERS"}, {"Bbs", "Newsletters"}};
  // ".." takes the last entry off both lists, "." adds none, and the cut to three letters applies
  // to the spelling too.
  DosPath path = NormaliseDosName("..\\Sub\\.\\calls.Bbsx", current);
  EXPECT_EQ(path.parts, (std::vector<std::string>{"BBS", "SUB", "CALLS.BBS"}));
  EXPECT_EQ(path.spelled, (std::vector<std::string>{"Bbs", "Sub", "calls.Bbs"}));

  // The point put in after the eighth letter shows in both forms: "longername" is spelled
  // "longerna.me".
  path = NormaliseDosName("Sub\\..\\longername", current);
  EXPECT_EQ(path.parts, (std::vector<std::string>{"BBS", "NEWSLETT.ERS", "LONGERNA.ME"}));
  EXPECT_EQ(path.spelled, (std::vector<std::string>{"Bbs", "Newsletters", "longerna.me"}));
}

TEST(NameRulesTest, PartFormsForHostEntries) {
  EXPECT_EQ(NormaliseDosPart("Calls.bbs")->upper, "CALLS.BBS");
  EXPECT_EQ(NormaliseDosPart("Calls.bbs")->spelled, "Calls.bbs");
  EXPECT_EQ(NormaliseDosPart("Newsletters")->upper, "NEWSLETT.ERS");
  EXPECT_FALSE(NormaliseDosPart("archive.tar.gz"));
  EXPECT_FALSE(NormaliseDosPart(".profile"));
  EXPECT_FALSE(NormaliseDosPart("a+b"));
  // A single part is expected here, so a backslash is a refused character, not a separator.
  EXPECT_FALSE(NormaliseDosPart("back\\slash"));
  EXPECT_FALSE(NormaliseDosPart(""));
  // A host entry "CALLS .BBS" is what DOS calls CALLS.BBS; a file made for it is spelled so.
  EXPECT_EQ(NormaliseDosPart("Calls .bbs ")->upper, "CALLS.BBS");
  EXPECT_EQ(NormaliseDosPart("Calls .bbs ")->spelled, "Calls.bbs");
}

// The rule a part breaks, for the check's advice.
TEST(NameRulesTest, SaysWhichRuleAPartBreaks) {
  struct Case {
    std::string part;
    DosPartFault fault;
    // Compared only for RefusedCharacter. The last case expects a NUL here, so 0 alone cannot mean
    // that no character was refused.
    char refused;
  };
  // Where several rules are broken, the order shows: "A+B.C.D" reports the character before the
  // second point, and "orbendale-2.0.1" the second point before its base of 11. Of two refused
  // characters the first is named, the NUL and not the colon.
  const Case cases[] = {
      {"CALLS.BBS", DosPartFault::None, 0},
      {"", DosPartFault::Empty, 0},
      {"  .BBS", DosPartFault::Empty, 0},
      {".profile", DosPartFault::LeadingPoint, 0},
      {"orbendale-2.0.1", DosPartFault::SecondPoint, 0},
      {"BULLETIN1.BBS", DosPartFault::LongBase, 0},
      {"ABCDEFGHIJK.X", DosPartFault::LongBase, 0},
      {"\"My Board", DosPartFault::RefusedCharacter, '"'},
      {"A+B.C.D", DosPartFault::RefusedCharacter, '+'},
      {"\xEF\xBB\xBF"
       "C:",
       DosPartFault::RefusedCharacter, ':'},
      {std::string("C\0:", 3), DosPartFault::RefusedCharacter, '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // No case expects 'n', so a call that leaves the variable untouched fails the comparison
    // below.
    char refused = 'n';
    EXPECT_EQ(FaultOfDosPart(c.part, nullptr, &refused), c.fault);
    if (c.fault == DosPartFault::RefusedCharacter) {
      EXPECT_EQ(refused, c.refused);
    }
  }
}

}  // namespace
}  // namespace orbendale
