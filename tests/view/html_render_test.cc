/*
 * Checks the page RenderHtml makes from a panel: spans grouped by colour, escaped text and title,
 * and a style sheet within the page. Fragments are searched for in the finished string, so the
 * tests fix exact spelling, including line ends.
 */
#include "view/html_render.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_bulletin.h"
#include "view/panel.h"

namespace orbendale {
namespace {

// The search moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlRenderTest, OneElementForEachRunOfSameColouredCells) {
  // The second "@X1F" changes nothing and "abc" stays one span. A row's end closes its span, so
  // "d" and "e" stay apart despite equal colours, which makes three.
  const std::string html = RenderHtml(BuildPanel("@X1Fab@X1Fc@X1Ed\r\n@X1Ee"), "x");
  EXPECT_NE(html.find("<span class=\"b1 fF\">abc</span><span class=\"b1 fE\">d</span>\n"
                      "<span class=\"b1 fE\">e</span>\n</pre>"),
            std::string::npos)
      << html;
  EXPECT_EQ(Count(html, "<span"), 3U);
}

TEST(HtmlRenderTest, EscapesTextAndTitle) {
  // An entity in the bulletin is plain text, so its "&" is escaped again. In the title, bytes
  // outside printable ASCII become "?".
  const std::string html = RenderHtml(BuildPanel("<a href=x>&amp;\xdb"), "<b>&\x01\xe9.BBS");
  EXPECT_NE(html.find("&lt;a href=x&gt;&amp;amp;█"), std::string::npos) << html;
  EXPECT_NE(html.find("<title>&lt;b&gt;&amp;??.BBS</title>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<a href"), std::string::npos);
}

TEST(HtmlRenderTest, IsAStandalonePageInTheVgaPalette) {
  const std::string html = RenderHtml(BuildPanel(FourRecordBulletin()), "BULLETIN.BBS");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0U);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  // The page must load nothing from elsewhere; "//" also catches addresses given without a scheme.
  for (const std::string_view outside :
       {"<script", "<link", "<img", "src=", "url(", "@import", "http:", "https:", "//"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(html.find("width: 80ch"), std::string::npos);
  EXPECT_NE(html.find(".b1 { background-color: #0000AA; }"), std::string::npos);
  EXPECT_NE(html.find(".fA { color: #55FF55; }"), std::string::npos);
  EXPECT_NE(html.find(".b7 { background-color: #AAAAAA; }"), std::string::npos);
  EXPECT_NE(html.find(".f6 { color: #AA5500; }"), std::string::npos);
  // The cleared first row stays: the line end after <pre> is the one a browser drops.
  EXPECT_NE(html.find("<pre class=\"panel b0\">\n\n<span class=\"b0 fF\">█</span>"),
            std::string::npos);
  // The line end in the pattern ties each match to a row's start: the 20 panel rows match, the
  // empty first and the average line do not.
  EXPECT_EQ(Count(html, "\n<span class=\"b0 fF\">█</span>"), 20U);
  EXPECT_TRUE(html.ends_with("</pre>\n</body>\n</html>\n"));
}

}  // namespace
}  // namespace orbendale
