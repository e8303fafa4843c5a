// End-to-end runs of orbendale-view on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "view/ansi_render.h"
#include "view/bulletin_check.h"
#include "view/bulletin_strip.h"
#include "view/html_render.h"
#include "view/panel.h"
#include "view/text_render.h"

namespace orbendale {
namespace {

// Runs the viewer with dir as its working directory, so bare names such as CALLS.BBS resolve
// there. The default gives COLORTERM no value, keeping the tester's own terminal out of the colour
// choice; a caller's own list replaces that default, even when empty.
RunResult RunViewer(const TempDirectory& dir, std::vector<std::string> args,
                    const EnvironmentChanges& changes = {{"COLORTERM", std::nullopt}}) {
  args.insert(args.begin(), ORBENDALE_VIEW_EXE);
  return RunCommand(args, dir.path(), changes);
}

// bulletin_ keeps the bytes written to CALLS.BBS, so a test works out the expected rendering from
// exactly what the viewer reads.
class ViewerCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    bulletin_ = ReadFileBytes(FourRecordBulletinPath());
    WriteFileBytes(dir_.PathOf("CALLS.BBS"), bulletin_);
  }

  TempDirectory dir_;
  std::string bulletin_;
};

TEST_F(ViewerCliTest, EachModeWritesItsRenderingToStandardOutput) {
  const Panel panel = BuildPanel(bulletin_);
  // The renderers called in this process give the expected bytes, so the cases test the choice of
  // mode and the delivery, not the drawing. COLORTERM=yes falls back to 16 colours; the --html
  // case passes a full path but expects the bare file name; a repeated --text is no conflict.
  const struct {
    std::vector<std::string> args;
    EnvironmentChanges environment;
    std::string expected;
  } cases[] = {
      {{"CALLS.BBS"}, {{"COLORTERM", std::nullopt}}, RenderAnsi(panel, ColourDepth::Standard16)},
      {{"CALLS.BBS"}, {{"COLORTERM", "truecolor"}}, RenderAnsi(panel, ColourDepth::TrueColour)},
      {{"CALLS.BBS"}, {{"COLORTERM", "24bit"}}, RenderAnsi(panel, ColourDepth::TrueColour)},
      {{"CALLS.BBS"}, {{"COLORTERM", "yes"}}, RenderAnsi(panel, ColourDepth::Standard16)},
      {{"--text", "CALLS.BBS"}, {}, RenderText(panel)},
      {{"--strip", "CALLS.BBS"}, {}, StripBulletin(bulletin_)},
      {{"--html", dir_.PathOf("CALLS.BBS")}, {}, RenderHtml(panel, "CALLS.BBS")},
      {{"CALLS.BBS", "--text", "--text"}, {}, RenderText(panel)},
  };
  for (const auto& c : cases) {
    const RunResult result = RunViewer(dir_, c.args, c.environment);
    EXPECT_EQ(result.exitStatus, 0) << c.args[0] << " " << result.errors;
    EXPECT_TRUE(result.output == c.expected) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(result.errors, "");
  }
}

TEST_F(ViewerCliTest, OutputOptionWritesTheFileInstead) {
  const RunResult result = RunViewer(dir_, {"--strip", "-o", "PLAIN.BBS", "CALLS.BBS"});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(ReadFileBytes(dir_.PathOf("PLAIN.BBS")), StripBulletin(bulletin_));

  // The old file is filled so that a write without truncation would leave x bytes after a shorter
  // page.
  WriteFileBytes(dir_.PathOf("page.html"), std::string(100000, 'x'));
  EXPECT_EQ(RunViewer(dir_, {"--html", "--output=page.html", "CALLS.BBS"}).exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir_.PathOf("page.html")),
            RenderHtml(BuildPanel(bulletin_), "CALLS.BBS"));
}

TEST_F(ViewerCliTest, HelpAndVersion) {
  const RunResult help = RunViewer(dir_, {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  // A backward search from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(help.output.rfind("Usage: orbendale-view [OPTION]... FILE\n", 0), 0U);
  for (const char* option : {"--html", "--strip", "--text", "--output", "--version"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const RunResult version = RunViewer(dir_, {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "orbendale-view 2.0\n");
}

TEST_F(ViewerCliTest, BadInputIsOneLineOnStandardErrorAndStatusOne) {
  ::mkdir(dir_.PathOf("BULLETS").c_str(), 0755);
  // Without the length the string would end at the NUL, leaving the 7 bytes @X07abc and nothing to
  // refuse.
  WriteFileBytes(dir_.PathOf("BINARY.BBS"), std::string("@X07abc\0def", 11));
  WriteFileBytes(dir_.PathOf("HUGE.BBS"), std::string(kBulletinSizeLimit + 1, 'a'));
  // The last two cases fail on output: one cannot open its file, while /dev/full opens but refuses
  // the data, so an error met only in writing must be reported too.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"MISSING.BBS"}, "orbendale-view: MISSING.BBS: No such file or directory\n"},
      {{"--text", "BULLETS"}, "orbendale-view: BULLETS: Is a directory\n"},
      {{"BINARY.BBS"}, "orbendale-view: BINARY.BBS: contains NUL bytes, not a bulletin\n"},
      {{"--strip", "HUGE.BBS"}, "orbendale-view: HUGE.BBS: larger than 1 MiB, not a bulletin\n"},
      {{"-o", "NO/SUCH/DIR.html", "--html", "CALLS.BBS"},
       "orbendale-view: NO/SUCH/DIR.html: No such file or directory\n"},
      {{"-o", "/dev/full", "CALLS.BBS"}, "orbendale-view: /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = RunViewer(dir_, c.args);
    EXPECT_EQ(result.exitStatus, 1) << c.message;
    EXPECT_EQ(result.errors, c.message);
    EXPECT_EQ(result.output, "");
  }
}

TEST_F(ViewerCliTest, AcceptsNulBytesAfterTheEndMarkAndAFileOfExactlyTheLimit) {
  // Four bytes of text, the 0x1A end mark, two NULs and six letters make 13. These NULs pass,
  // unlike the one in BINARY.BBS, because they follow the mark, where the text output stops.
  WriteFileBytes(dir_.PathOf("SAUCE.BBS"), std::string("ab\r\n\x1a\0\0record", 13));
  const RunResult sauce = RunViewer(dir_, {"--text", "SAUCE.BBS"});
  EXPECT_EQ(sauce.exitStatus, 0) << sauce.errors;
  EXPECT_EQ(sauce.output, "ab\n");

  // With HUGE.BBS one byte larger and refused, this fixes the limit as inclusive.
  WriteFileBytes(dir_.PathOf("FULL.BBS"), std::string(kBulletinSizeLimit, 'a'));
  const RunResult full = RunViewer(dir_, {"--strip", "FULL.BBS"});
  EXPECT_EQ(full.exitStatus, 0) << full.errors;
  EXPECT_EQ(full.output.size(), kBulletinSizeLimit);
}

TEST_F(ViewerCliTest, WrongCommandLinesAreStatusTwo) {
  // OTHER.BBS is never created, yet status 2 is expected and not 1: the number of files is judged
  // before a missing one is.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no bulletin file given"},
      {{"CALLS.BBS", "OTHER.BBS"}, "only one bulletin file at a time"},
      {{"--html", "--text", "CALLS.BBS"}, "--html, --strip and --text exclude one another"},
      {{"--colour", "CALLS.BBS"}, "unknown option '--colour'"},
      {{"-x", "CALLS.BBS"}, "unknown option '-x'"},
      {{"CALLS.BBS", "-o"}, "option -o (--output) needs a FILE"},
  };
  for (const auto& c : cases) {
    const RunResult result = RunViewer(dir_, c.args);
    // The first case has no arguments, so the message names the case, not args[0].
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_EQ(result.errors, "orbendale-view: " + c.message + " (try 'orbendale-view --help')\n");
    EXPECT_EQ(result.output, "");
  }
}

}  // namespace
}  // namespace orbendale
