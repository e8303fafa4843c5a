// What the check prints: safe text whatever bytes the board holds, JSON that stays valid and
// says the facts of each name, and the configuration's lines cut to the screen.
#include "check/check_output.h"

#include <gtest/gtest.h>

#include <random>

#include "check/board_check.h"
#include "support/fake_write_probe.h"
#include "support/json_value.h"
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
      {"plain C:\\BBS\\", "plain C:\\BBS\\"},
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

TEST(CheckOutputTest, LinesTwoAndThreeAreShownInFullAsTheNames) {
  const std::string line2(70, 'D');  // no DOS name, so the run stops, but shown whole
  CheckResult result = CheckConfig("Board\r\n" + line2 + "\r\nout/CALLS\r\nend\r\n");
  std::string text = RenderCheckText(result, 80);
  EXPECT_NE(text.find("User file: \"" + line2 + "USERS.DAT\""), std::string::npos) << text;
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
