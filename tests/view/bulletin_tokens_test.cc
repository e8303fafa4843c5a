#include "view/bulletin_tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orbendale {
namespace {

// The tokens in a short notation: printable glyphs as themselves, other glyphs as <hex>,
// colour codes as {Xhh}, display words as {word}, controls as {CR}, {LF}, {TAB}, {EOF:length}.
std::string Describe(std::string_view bulletin) {
  std::string out;
  char hex[8];
  for (const BulletinToken& token : TokenizeBulletin(bulletin)) {
    switch (token.kind) {
      case TokenKind::Glyph:
        if (token.value >= 0x20 && token.value < 0x7F) {
          out += static_cast<char>(token.value);
        } else {
          std::snprintf(hex, sizeof hex, "<%02X>", token.value);
          out += hex;
        }
        break;
      case TokenKind::Colour:
        std::snprintf(hex, sizeof hex, "{X%02X}", token.value);
        out += hex;
        break;
      case TokenKind::ClearScreen:
        out += "{CLS}";
        break;
      case TokenKind::DisplayWord:
        out += '{';  // piece by piece: GCC 12 warns falsely (-Wrestrict) on "{" + std::string
        out += bulletin.substr(token.offset, token.length);
        out += '}';
        break;
      case TokenKind::CarriageReturn:
        out += "{CR}";
        break;
      case TokenKind::LineFeed:
        out += "{LF}";
        break;
      case TokenKind::Tab:
        out += "{TAB}";
        break;
      case TokenKind::EndOfFile:
        out += "{EOF:" + std::to_string(token.length) + "}";
        break;
    }
  }
  return out;
}

struct TokenCase {
  std::string_view bulletin;
  std::string_view tokens;
};

TEST(BulletinTokensTest, ReadsColourCodesDisplayWordsAndLiteralAtSigns) {
  const TokenCase cases[] = {
      // Colour codes: background digit, then foreground digit, in either case.
      {"@X1F", "{X1F}"},
      {"@X1f", "{X1F}"},
      {"@Xab", "{XAB}"},
      {"@XaB", "{XAB}"},
      {"a@X07b", "a{X07}b"},
      // Anything short of a whole code is shown as it stands.
      {"@X1", "@X1"},
      {"ab@X", "ab@X"},
      {"@", "@"},
      {"@X1G", "@X1G"},
      {"@XG1", "@XG1"},
      {"@x1F", "@x1F"},
      {"@@X0F", "@{X0F}"},
      {"@X@X07", "@X{X07}"},
      {"sysop@board", "sysop@board"},
      // Display words.
      {"@X0F@MOREOFF@@BREAKON@@CLS@\r\n", "{X0F}{@MOREOFF@}{@BREAKON@}{CLS}{CR}{LF}"},
      {"@MOREON@@BREAKOFF@@PAUSE@", "{@MOREON@}{@BREAKOFF@}{@PAUSE@}"},
      {"@PAUSE@@X07", "{@PAUSE@}{X07}"},
      {"@MOREOFF", "@MOREOFF"},
      {"@moreoff@", "@moreoff@"},
      {"@CLS", "@CLS"},
      {"@USER@", "@USER@"},
      // Control bytes; byte 26 ends the bulletin, codes after it are not read.
      {"a\tb\rc\nd", "a{TAB}b{CR}c{LF}d"},
      {"\x1b[0m\x07", "<1B>[0m<07>"},
      {"ab\x1a@X07", "ab{EOF:5}"},
      {"\xdb\xdf", "<DB><DF>"},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(Describe(c.bulletin), c.tokens) << "bulletin \"" << c.bulletin << "\"";
  }
}

TEST(BulletinTokensTest, TokensCoverEveryByteInOrder) {
  const std::string_view bulletin = "@X1@X0F\xdb@MOREOFF@x@@CLS@\r\n@X1\x1atail";
  std::size_t next = 0;
  for (const BulletinToken& token : TokenizeBulletin(bulletin)) {
    EXPECT_EQ(token.offset, next);
    EXPECT_GT(token.length, 0U);
    next = token.offset + token.length;
  }
  EXPECT_EQ(next, bulletin.size());
}

}  // namespace
}  // namespace orbendale
