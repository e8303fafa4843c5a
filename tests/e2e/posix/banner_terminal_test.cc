// The banner on a real (pseudo) terminal: colours and cursor through control sequences.
#include <gtest/gtest.h>

#include <chrono>

#include "support/end_to_end.h"
#include "support/terminal_run.h"

namespace orbendale {
namespace {

using namespace std::chrono_literals;

TEST(BannerTerminalTest, TitleYellowAttributionCyanCursorOnRowThree) {
  TempDirectory dir;
  TerminalRun run(dir.path(), {});
  EXPECT_EQ(run.Finish(20s), 0);
  const std::string& screen = run.output;
  const std::string expected[] = {
      "\x1b[0;37;40m\x1b[2J\x1b[H",                     // cleared light grey on black
      "\x1b[1;1H\x1b[0;93;40mOrbendale v2.0",           // yellow on black, row 1
      "\x1b[2;1H\x1b[0;36;40mUsers-by-calls bulletin",  // cyan on black, row 2
      "\x1b[3;1H",                                      // cursor at the start of row 3
      "\x1b[0m",                                        // attributes reset for the shell
  };
  std::size_t from = 0;
  for (const std::string& piece : expected) {
    std::size_t at = screen.find(piece, from);
    ASSERT_NE(at, std::string::npos)
        << testing::PrintToString(piece) << " in " << testing::PrintToString(screen);
    from = at + piece.size();
  }
  EXPECT_EQ(screen.substr(from), "");
}

// On a terminal too, --help and --version print their text and nothing else: no clear, no
// colour, no banner.
TEST(BannerTerminalTest, HelpAndVersionLeaveTheScreenAsItWas) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    TempDirectory dir;
    TerminalRun run(dir.path(), {}, {}, argument);
    EXPECT_EQ(run.Finish(20s), 0);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << testing::PrintToString(run.output);
    EXPECT_EQ(run.output.find("Orbendale v2.0"), std::string::npos);
    EXPECT_NE(run.output.find("orbendale"), std::string::npos);
  }
}

}  // namespace
}  // namespace orbendale
