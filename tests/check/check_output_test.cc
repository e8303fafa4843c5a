// What the check prints: safe text whatever bytes the board holds, JSON that stays valid and
// says the facts of each name, and the configuration's lines cut to the screen.
#include "check/check_output.h"

#include <gtest/gtest.h>

#include <random>

#include "check/board_check.h"
#include "support/fake_write_probe.h"
#include "support/json_value.h"
#include "support/shown_paths.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

CheckResult CheckIn(VirtualFileSystem& fs, const std::string& directory) {
  fs.SetWorkingDirectory(directory);
  FakeWriteProbe probe;
  return CheckBoard(fs, probe);
}

// A board in /bbs with four users and the given DORVEX.CFG; its user file locked by
// another program when asked.
CheckResult CheckConfig(const std::string& config, bool lockedUsers = false) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", config);
  fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
  if (lockedUsers) fs.HoldLock("/bbs/USERS.DAT");
  fs.AddDirectory("/bbs/out");
  return CheckIn(fs, "/bbs");
}

// Valid UTF-8 with no control character but the line end: no C0 byte but LF, no DEL, no
// C1 character (U+0080 to U+009F).
bool IsSafeText(std::string_view text) {
  if (!IsValidUtf8(text)) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      return false;
    }
  }
  return true;
}

TEST(SafeBytesTest, EveryControlByteIsEscaped) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain C:\\BBS\\USERS", "plain C:\\BBS\\USERS"},
      // A backslash is doubled where it would read as an escape, and at the end, where the
      // closing quote follows: a typed \x1B and the ESC byte never look the same. Before
      // anything else it stays single: Windows names read as typed.
      {"C:\\BBS\\", "C:\\BBS\\\\"},
      {"typed \\x1B", "typed \\\\x1B"},
      {"typed \\\\ \\\"", "typed \\\\\\ \\\\\\\""},
      {"\\\x1B \\\r", "\\\\\\x1B \\\\\\r"},
      {"C:\\users\\root\\new\\xbox\\x1", "C:\\users\\root\\new\\xbox\\x1"},
      {"\x1B]52;c;aGk=\x07", "\\x1B]52;c;aGk=\\x07"},
      {"del\x7F", "del\\x7F"},
      {"csi\x9B"
       "2J",
       "csi\\x9B2J"},
      {"\xC3\xA9", "\\xC3\\xA9"},
      {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"say \"hi\"", "say \\\"hi\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeBytes(c.bytes), c.shown);
}

TEST(SafeBytesTest, CutsBetweenWholeEscapesAndSaysTheLength) {
  EXPECT_EQ(SafeBytesCut("short", 10), "short");
  EXPECT_EQ(SafeBytesCut(std::string(1203, 'a'), 30), std::string(13, 'a') + "... (1,203 bytes)");
  // "\x1B" is never cut in two: the escape goes whole or not at all.
  EXPECT_EQ(SafeBytesCut("ab\x1B" + std::string(40, 'c'), 19), "ab... (43 bytes)");
  EXPECT_EQ(SafeBytesCut("ab\x1B" + std::string(40, 'c'), 20), "ab\\x1B... (43 bytes)");
  // Nor does a cut end in a single backslash, which the closing quote would make an escape.
  EXPECT_EQ(SafeBytesCut("ab\\" + std::string(40, 'c'), 17), "ab... (43 bytes)");
  EXPECT_EQ(SafeBytesCut("ab\\" + std::string(40, 'c'), 18), "ab\\c... (43 bytes)");
}

// A file that is not a configuration, such as /etc/shadow linked as DORVEX.CFG, is LF-only:
// all of it is line 1, shown cut to the screen with its length.
TEST(CheckOutputTest, LongLinesAreCutToTheScreen) {
  std::string secret;
  for (int i = 0; i < 40; ++i) secret += "user" + std::to_string(i) + ":$y$j9T$secrethash:19000\n";
  VirtualFileSystem fs;
  fs.AddFile("/bbs/secret", secret);
  fs.AddSymlink("/bbs/DORVEX.CFG", "secret");
  CheckResult result = CheckIn(fs, "/bbs");
  for (int width : {80, 132}) {
    std::string text = RenderCheckText(result, width);
    std::size_t start = text.find("  line 1: ");
    ASSERT_NE(start, std::string::npos) << text;
    std::string line = text.substr(start, text.find('\n', start) - start);
    EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
    EXPECT_NE(line.find("\"... (" + std::to_string(secret.size() / 1000) + ","), std::string::npos)
        << line;
    EXPECT_EQ(text.find("user39"), std::string::npos) << "the whole file is printed";
  }
  auto json = ParseJson(RenderCheckJson(result));
  ASSERT_TRUE(json);
  const JsonValue& line1 = (*json)["configuration"]["lines"][0];
  EXPECT_EQ(line1["length"].number, static_cast<double>(secret.size()));
  EXPECT_EQ(line1["text"].text.find("user39"), std::string::npos);
}

// Line 1 on a screen of the given width: "  line 1: " before it, "  (not used)" after, so
// that its quoted text has the width less 24 characters.
std::string ShownLine1(const std::string& bytes, int width) {
  const std::string text =
      RenderCheckText(CheckConfig(bytes + "\r\n\r\nout/CALLS\r\nend\r\n"), width);
  const std::size_t start = text.find("  line 1: ");
  if (start == std::string::npos) return text;
  return text.substr(start, text.find('\n', start) - start);
}

// A row stays within the screen's width less one column, where a console would wrap it; a
// line cut short keeps at least its first 30 characters, however narrow the screen.
TEST(CheckOutputTest, ALineIsCutOnlyWhenItsSafeTextOverflowsAndKeepsItsFirstCharacters) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* name;
    std::string bytes;
    int width;
    std::string shown;
  };
  const Case cases[] = {
      {"exactly fills the room", std::string(55, 'a'), 80,
       "  line 1: \"" + std::string(55, 'a') + "\"  (not used)"},
      {"escapes exactly fill the room", std::string(51, 'a') + "\x1B", 80,
       "  line 1: \"" + std::string(51, 'a') + "\\x1B\"  (not used)"},
      {"one character over", std::string(56, 'a'), 80,
       "  line 1: \"" + std::string(41, 'a') + "\"... (56 bytes)  (not used)"},
      {"over only as safe text", std::string(49, 'a') + "\x1B\x1B", 80,
       "  line 1: \"" + std::string(41, 'a') + "\"... (51 bytes)  (not used)"},
      {"narrow screen", letters + letters, 30,
       "  line 1: \"" + letters + "ABCD\"... (52 bytes)  (not used)"},
      {"no longer than what a cut keeps", letters, 10, "  line 1: \"" + letters + "\"  (not used)"},
      {"narrow screen, escapes kept whole", "\x1B" + letters + letters, 30,
       "  line 1: \"\\x1B" + letters + "\"... (53 bytes)  (not used)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownLine1(c.bytes, c.width), c.shown);
  }
}

// A line 2 or 3 too long for its note beside it keeps the note short rather than cut itself.
TEST(CheckOutputTest, ALongUsedLineShortensItsNoteBeforeItIsCut) {
  struct Case {
    std::string line2;
    std::string line3;
    std::string row;
  };
  const Case cases[] = {
      {"C:\\BBS.NIGHTLY.2024\\node.1\\", "out/CALLS",
       "  line 2: \"C:\\BBS.NIGHTLY.2024\\node.1\\\\\"  (+ USERS.DAT)"},
      {"", "out/" + std::string(52, 'c'),
       "  line 3: \"out/" + std::string(52, 'c') + "\"  (+ .BBS)"},
      {"", "out/" + std::string(60, 'c'),
       "  line 3: \"out/" + std::string(39, 'c') + "\"... (64 bytes)  (+ .BBS)"},
      {"out/", "out/CALLS", "  line 2: \"out/\"  (used: + USERS.DAT names the user file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string text =
        RenderCheckText(CheckConfig("Board\r\n" + c.line2 + "\r\n" + c.line3 + "\r\nend\r\n"), 80);
    EXPECT_NE(text.find("\n" + c.row + "\n"), std::string::npos) << text;
    EXPECT_LE(c.row.size(), 79u);
  }
}

TEST(CheckOutputTest, LinesTwoAndThreeAreShownInFullAsTheNames) {
  const std::string line2(70, 'D');  // no DOS name, so the run stops, but shown whole
  CheckResult result = CheckConfig("Board\r\n" + line2 + "\r\nout/CALLS\r\nend\r\n");
  std::string text = RenderCheckText(result, 80);
  EXPECT_NE(text.find("User file: \"" + line2 + "USERS.DAT\""), std::string::npos) << text;
}

// A blank at an end of line 2 or 3 is told whatever the verdict, with the name it makes.
TEST(CheckOutputTest, ABlankAtAnEndOfLineTwoOrThreeIsToldWithTheNameItMakes) {
  struct Case {
    std::string line2;
    std::string line3;
    bool writes;
    int line;          // the line warned about
    std::string rows;  // the warning's row
  };
  const Case cases[] = {
      {"", "out/CALLS ", true, 3,
       "    a blank ends line 3: the bulletin's name is \"out/CALLS .BBS\", which DOS reads as "
       "C:\\BBS\\OUT\\CALLS.BBS\n"},
      {"C:\\BBS\\ ", "out/CALLS", false, 2,
       "    a blank ends line 2: the user file's name is \"C:\\BBS\\ USERS.DAT\", which DOS reads "
       "as C:\\BBS\\ USERS.DAT\n"},
      {"", " out/CALLS", false, 3, "    a blank begins line 3: the bulletin's name is "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const CheckResult result =
        CheckConfig("Board\r\n" + c.line2 + "\r\n" + c.line3 + "\r\nend\r\n");
    EXPECT_EQ(result.verdict.writes, c.writes);
    const std::string text = RenderCheckText(result);
    EXPECT_NE(text.find("  line " + std::to_string(c.line) + ": \"" +
                        SafeBytes(c.line == 2 ? c.line2 : c.line3)),
              std::string::npos);
    EXPECT_NE(text.find(c.rows), std::string::npos) << text;
    auto json = ParseJson(RenderCheckJson(result));
    ASSERT_TRUE(json);
    EXPECT_NE((*json)["configuration"]["lines"][c.line - 1]["warning"].text.find("a blank "),
              std::string::npos);
    EXPECT_EQ((*json)["configuration"]["lines"][4 - c.line]["warning"].text, "");
  }
  const std::string good = RenderCheckText(CheckConfig("Board\r\n\r\nout/CALLS\r\nend\r\n"));
  EXPECT_EQ(good.find("a blank"), std::string::npos) << good;
}

// A backslash is doubled only where it would read as an escape: inside quotes at the end,
// before the closing quote; outside quotes a path reads as typed.
TEST(CheckOutputTest, PathsOutsideQuotesReadAsTyped) {
  EXPECT_EQ(PlainBytes("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(SafeBytes("C:\\BBS\\"), "C:\\BBS\\\\");
  EXPECT_EQ(PlainBytes("C:\\x1B\\\x1B"), "C:\\\\x1B\\\\\\x1B");
  // The user file's place and the hint's value, each outside quotes.
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\nC:\\BBS\r\nout/CALLS\r\nend\r\n");
  fs.AddDirectory("/bbs/out");
  const CheckResult result = CheckIn(fs, "/bbs");
  EXPECT_NE(result.verdict.advice.find(", as C:\\BBS\\"), std::string::npos)
      << result.verdict.advice;
  EXPECT_EQ(result.verdict.advice.find("\\\\"), std::string::npos) << result.verdict.advice;
}

// A file not there yet is told with the place a run would make it in, not as found there.
TEST(CheckOutputTest, AMissingFileIsToldWithWhereItWouldBeMade) {
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nout/CALLS\r\nend\r\n");
  fs.AddDirectory("/bbs/out");
  const std::string text = RenderCheckText(CheckIn(fs, "/bbs"));
  EXPECT_NE(text.find("  missing: a run creates it, empty (this check does not), in the "
                      "directory " +
                      ShownPath("/bbs/") + " as USERS.DAT\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  does not exist yet: it would be made in the directory " +
                      ShownPath("/bbs/out/") + " as CALLS.BBS\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("found in the directory"), std::string::npos) << text;
}

// Owners are POSIX user ids; Windows' numbers name no account, so its JSON leaves them out.
TEST(CheckOutputTest, JsonGivesOwnersOnlyWhereTheyAreUserIds) {
  const CheckResult result = CheckConfig("Board\r\n\r\nout/CALLS\r\nend\r\n");
  for (HostFamily host : {HostFamily::Posix, HostFamily::Windows}) {
    auto json = ParseJson(RenderCheckJson(result, host));
    ASSERT_TRUE(json);
    for (const JsonValue* refused :
         {&(*json)["verdict"]["refused"], &(*json)["configuration"]["refused"],
          &(*json)["userFile"]["name"]["refused"], &(*json)["bulletin"]["name"]["refused"]}) {
      EXPECT_EQ((*refused)["owner"].kind == JsonValue::Kind::Number, host == HostFamily::Posix);
      EXPECT_EQ((*refused)["reachedOwner"].kind == JsonValue::Kind::Number,
                host == HostFamily::Posix);
      EXPECT_EQ((*refused)["reason"].text, "none");
    }
  }
}

// A value that looks like a mark of the sentence is printed as it is, once.
TEST(CheckOutputTest, AdviceValuesAreNeverReadForMarks) {
  CheckResult result = CheckConfig("Board\r\n\r\nout/x{path}{dir}\r\nend\r\n");
  ASSERT_EQ(result.verdict.errorNumber, 64);
  const std::string& advice = result.verdict.advice;
  EXPECT_NE(advice.find("\"x{path}{dir}\""), std::string::npos) << advice;
  EXPECT_EQ(advice.find("/bbs"), std::string::npos) << advice;
}

TEST(CheckOutputTest, StatisticsOnlyWhenTheUserFileWasRead) {
  struct Case {
    const char* name;
    std::string line2;
    bool lock;
    bool statistics;
  };
  const Case cases[] = {
      {"good board", "", false, true},
      {"locked user file", "", true, false},
      {"missing directory of the user file", "nodir/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckResult result = CheckConfig("Board\r\n" + c.line2 + "\r\nout/CALLS\r\nend\r\n", c.lock);
    EXPECT_EQ(RenderCheckText(result).find("Statistics:") != std::string::npos, c.statistics);
    auto json = ParseJson(RenderCheckJson(result));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["statistics"].members.empty(), !c.statistics);
  }
}

TEST(CheckOutputTest, JsonSaysEachNamesRefusal) {
  struct Case {
    const char* name;
    std::string line2;
    std::string line3;
    int userRefusal;
    int bulletinRefusal;
    const char* missing;  // the user file's directory that is not there
  };
  const Case cases[] = {
      {"good board", "", "out/CALLS", 0, 0, ""},
      {"bulletin with an extension", "", "out/CALLS.TXT", 0, 64, ""},
      {"bulletin's directory missing", "", "nodir/CALLS", 0, 76, ""},
      {"user file's directory missing", "nodir\\", "out/CALLS", 76, 0, "C:\\BBS\\NODIR"},
      {"user file on another drive", "D:\\", "out/CALLS", 68, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto json =
        ParseJson(RenderCheckJson(CheckConfig("B\r\n" + c.line2 + "\r\n" + c.line3 + "\r\nx\r\n")));
    ASSERT_TRUE(json);
    const JsonValue& users = (*json)["userFile"]["name"];
    EXPECT_EQ(users["refusal"].number, c.userRefusal);
    EXPECT_EQ(users["missingDosPart"].text, c.missing);
    if (c.userRefusal == 0) {
      EXPECT_EQ((*json)["bulletin"]["name"]["refusal"].number, c.bulletinRefusal);
    }
  }
}

// An identifier held with its class byte, such as a fatal error's, is shown as its number.
TEST(CheckOutputTest, ARefusalIsShownAsItsErrorNumberWithoutTheClass) {
  struct Case {
    std::uint16_t id;
    int number;
    const char* text;
  };
  const Case cases[] = {
      {BadFileName, 64, "error 64 \"Bad file name\""},
      {0x1046, 70, "error 70 \"Permission denied\""},
      {OutOfStackSpace, 7, "error 7 \"Out of stack space\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CheckResult result = CheckConfig("Board\r\n\r\nout/CALLS\r\nend\r\n");
    result.userFile.refusal = c.id;
    result.bulletin.refusal = c.id;
    auto json = ParseJson(RenderCheckJson(result));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["userFile"]["name"]["refusal"].number, c.number);
    EXPECT_EQ((*json)["bulletin"]["name"]["refusal"].number, c.number);
    EXPECT_NE(RenderCheckText(result).find(std::string("the name is refused: ") + c.text),
              std::string::npos);
  }
}

// In a board of another user (uid 65534), that user's links that lead to root's files are
// refused as the run refuses them: the check says why and what to change, and shows nothing
// of the file a link leads to, in words or in JSON; root's own link is followed, and the
// verdict names the file it leads to.
TEST(CheckOutputTest, RefusedLinksShowNothingOfWhatTheyLeadTo) {
  struct Case {
    const char* name;
    const char* link;  // the link, made by uid 65534 unless rootsLink
    const char* target;
    bool rootsLink;
    const char* refusal;  // the start of what to change; empty when the run writes
  };
  const Case cases[] = {
      {"bulletin", "/bbs/CALLS.BBS", "/secret/TARGET", false,
       "the link `/bbs/CALLS.BBS` is owned by uid 65534 and leads to a file of root: make the "
       "link as root or as the account that runs orbendale, or run orbendale as uid 65534"},
      {"user file", "/bbs/USERS.DAT", "/secret/KEY", false,
       "the link `/bbs/USERS.DAT` is owned by uid 65534 and leads to a file of root"},
      {"configuration", "/bbs/DORVEX.CFG", "/secret/KEY", false,
       "the link `/bbs/DORVEX.CFG` is owned by uid 65534 and leads to a file of root: make "
       "the link as root or as the account that runs orbendale, or run orbendale as uid "
       "65534 (whose link it is), or put DORVEX.CFG itself in place of the link"},
      {"line 2's directory", "/bbs/data", "/secret", false,
       "the link `/bbs/data` is owned by uid 65534 and leads to a directory of root"},
      {"root's own link", "/bbs/CALLS.BBS", "/secret/TARGET", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualFileSystem fs;
    fs.AddFile("/secret/KEY", "Key:" + std::string(2000, 'K') + "\r\n" + UserFileBytes({1337}));
    fs.AddFile("/secret/TARGET", "Target line\r\n");
    fs.AddDirectory("/secret", 0700);
    fs.AddDirectory("/bbs");
    fs.SetOwner("/bbs", 65534, 65534);
    const std::string line2 = c.link == std::string("/bbs/data") ? "data\\" : "";
    const std::pair<std::string, std::string> files[] = {
        {"/bbs/DORVEX.CFG", "B\r\n" + line2 + "\r\nCALLS\r\nx\r\n"},
        {"/bbs/USERS.DAT", UserFileBytes({5, 7})}};
    for (const auto& [path, bytes] : files) {
      if (path == c.link) continue;
      fs.AddFile(path, bytes);
      fs.SetOwner(path, 65534, 65534);
    }
    fs.AddSymlink(c.link, c.target);
    if (!c.rootsLink) fs.SetOwner(c.link, 65534, 65534);
    const CheckResult result = CheckIn(fs, "/bbs");
    const std::string text = RenderCheckText(result);
    const std::string json = RenderCheckJson(result);
    for (const std::string& shown : {text, json}) {
      EXPECT_EQ(shown.find("Key:"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Target line"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("3030"), std::string::npos) << shown;  // the key's size
    }
    if (c.refusal[0] == '\0') {
      EXPECT_TRUE(result.verdict.writes);
      EXPECT_EQ(result.writtenHostPath, ShownPath(c.target));
      EXPECT_NE(text.find("Verdict: a run here writes C:\\BBS\\CALLS.BBS (" + ShownPath(c.target) +
                          ")\n"),
                std::string::npos)
          << text;
      continue;
    }
    EXPECT_EQ(result.verdict.errorNumber, 75);
    EXPECT_TRUE(result.verdict.advice.starts_with(ShownPaths(c.refusal, c.link)))
        << result.verdict.advice;
    auto parsed = ParseJson(json);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["verdict"]["refused"]["reason"].text, "unsafe link");
    EXPECT_EQ((*parsed)["verdict"]["refused"]["hostPath"].text, ShownPath(c.link));
  }
}

TEST(CheckOutputTest, JsonOfAGoodBoard) {
  auto json = ParseJson(RenderCheckJson(CheckConfig("Board\r\n\r\nout/CALLS\r\nend\r\n")));
  ASSERT_TRUE(json);
  EXPECT_TRUE((*json)["userFile"]["lockKnown"].boolean);
  EXPECT_EQ((*json)["userFile"]["locked"].kind, JsonValue::Kind::Bool);
  EXPECT_FALSE((*json)["userFile"]["locked"].boolean);
  EXPECT_EQ((*json)["bulletin"]["route"].text, "atomic");
  EXPECT_TRUE((*json)["verdict"]["writes"].boolean);
}

// Random bytes, now and then shaped like a line, so that every step and every sentence of
// advice is met.
std::string RandomBytes(std::mt19937& random, std::size_t most, bool noSlash) {
  std::uniform_int_distribution<std::size_t> length(0, most);
  std::uniform_int_distribution<int> byte(noSlash ? 1 : 0, 255);
  std::string bytes;
  for (std::size_t n = length(random); bytes.size() < n;) {
    char c = static_cast<char>(byte(random));
    if (noSlash && c == '/') continue;
    bytes += c;
  }
  return bytes;
}

std::string RandomLine(std::mt19937& random) {
  static const char* const kShapes[] = {
      "",     "out/CALLS", "out/", "C:\\BBS\\", "nodir/CALLS", "out/CALLS.TXT", "out/BULLETIN1",
      "D:\\", "{name}"};
  std::uniform_int_distribution<int> pick(0, 11);
  int choice = pick(random);
  if (choice < 9) return kShapes[choice] + (choice % 3 == 0 ? RandomBytes(random, 6, false) : "");
  return RandomBytes(random, choice == 11 ? 400 : 24, false);
}

std::string RandomName(std::mt19937& random) {
  std::string name = RandomBytes(random, 10, true);
  if (name.empty() || name == "." || name == "..") name += 'd';
  return std::uniform_int_distribution<int>(0, 2)(random) == 0 ? "BBS" : name;
}

TEST(CheckOutputPropertyTest, RandomBoardsPrintSafeTextAndValidJson) {
  std::mt19937 random(20261224);  // fixed: every run checks the same boards
  int advised = 0;
  for (int i = 0; i < 1000; ++i) {
    VirtualFileSystem fs;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "text" + std::string.
    std::string directory = "/";
    directory += RandomName(random);
    directory += '/';
    directory += RandomName(random);
    std::string config;
    for (int line = 0; line < 4; ++line) {
      const int end = std::uniform_int_distribution<int>(0, 9)(random);
      config += RandomLine(random) + (end == 0 ? "\n" : end == 1 ? "\r" : "\r\n");
    }
    fs.AddFile(directory + "/DORVEX.CFG", config);
    fs.AddFile(directory + "/USERS.DAT", UserFileBytes({5, 7}));
    fs.AddDirectory(directory + "/out");
    const CheckResult result = CheckIn(fs, directory);
    advised += !result.verdict.advice.empty();
    const std::string text = RenderCheckText(result);
    ASSERT_TRUE(IsSafeText(text)) << "board " << i << ":\n" << text;
    const std::string json = RenderCheckJson(result);
    ASSERT_TRUE(IsSafeText(json)) << "board " << i << ":\n" << json;
    ASSERT_TRUE(ParseJson(json)) << "board " << i << ":\n" << json;
  }
  EXPECT_GT(advised, 500) << "too few boards reach a sentence of advice";
}

}  // namespace
}  // namespace orbendale
