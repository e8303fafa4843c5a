#include "view/view_rendering.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_bulletin.h"
#include "view/bulletin_strip.h"
#include "view/html_render.h"
#include "view/panel.h"
#include "view/text_render.h"

namespace orbendale {
namespace {

// A console that refused terminal mode gets the text for the terminal's colours; every
// other form, and every output that takes control sequences, is as asked.
TEST(ViewRenderingTest, AConsoleWithoutTerminalModeGetsThePlainText) {
  const std::string bulletin = FourRecordBulletin();
  const Panel panel = BuildPanel(bulletin);
  const struct {
    ViewMode mode;
    bool takesControlSequences;
    std::string expected;
  } cases[] = {
      {ViewMode::Terminal, true, RenderAnsi(panel, ColourDepth::TrueColour)},
      {ViewMode::Terminal, false, RenderText(panel)},
      {ViewMode::Html, false, RenderHtml(panel, "CALLS.BBS")},
      {ViewMode::Strip, false, StripBulletin(bulletin)},
      {ViewMode::Text, true, RenderText(panel)},
  };
  for (const auto& c : cases) {
    const ViewRequest request{.mode = c.mode,
                              .title = "CALLS.BBS",
                              .depth = ColourDepth::TrueColour,
                              .takesControlSequences = c.takesControlSequences};
    const std::string shown = RenderView(request, bulletin);
    EXPECT_TRUE(shown == c.expected) << static_cast<int>(c.mode) << c.takesControlSequences;
    if (!c.takesControlSequences) {
      EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace orbendale
