// Any bytes, as anyone may hand them to the viewer, through its parser and every renderer:
// the tokens cover every byte in order, each as its kind says; no panel row is wider than 80
// cells; the text and the web page have one line for each row, cell for cell; the page has
// only its own markup (no "<" from the input, no script); the terminal text has no control
// byte of the input; the stripped bulletin is the input less its codes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "view/ansi_render.h"
#include "view/bulletin_check.h"
#include "view/bulletin_strip.h"
#include "view/bulletin_tokens.h"
#include "view/html_render.h"
#include "view/panel.h"
#include "view/text_render.h"

using orbendale::Check;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsColourCode(std::string_view at) {
  return at.size() >= 4 && at[0] == '@' && at[1] == 'X' && HexValue(at[2]) >= 0 &&
         HexValue(at[3]) >= 0;
}

constexpr std::string_view kWords[] = {"@CLS@",     "@MOREOFF@",  "@MOREON@",
                                       "@BREAKON@", "@BREAKOFF@", "@PAUSE@"};

bool IsWord(std::string_view at, std::size_t length) {
  for (std::string_view word : kWords) {
    if (word.size() == length && at.starts_with(word)) return true;
  }
  return false;
}

bool StartsCode(std::string_view at) {
  if (IsColourCode(at)) return true;
  for (std::string_view word : kWords) {
    if (at.starts_with(word)) return true;
  }
  return false;
}

void CheckTokens(std::string_view bytes, const std::vector<orbendale::BulletinToken>& tokens) {
  using orbendale::TokenKind;
  std::size_t at = 0;
  for (const orbendale::BulletinToken& token : tokens) {
    Check(token.offset == at && token.length > 0 && at + token.length <= bytes.size());
    std::string_view text = bytes.substr(at, token.length);
    auto first = static_cast<unsigned char>(text[0]);
    Check(first != 26 || token.kind == TokenKind::EndOfFile);
    switch (token.kind) {
      case TokenKind::Glyph:
        Check(token.length == 1 && token.value == first);
        Check(first != '\r' && first != '\n' && first != '\t');
        Check(first != '@' || !StartsCode(bytes.substr(at)));  // a code is never a glyph
        break;
      case TokenKind::Colour:
        Check(IsColourCode(text) && token.length == 4);
        Check(token.value == (HexValue(text[2]) << 4 | HexValue(text[3])));
        break;
      case TokenKind::ClearScreen:
        Check(text == "@CLS@");
        break;
      case TokenKind::DisplayWord:
        Check(text != "@CLS@" && IsWord(text, token.length));
        break;
      case TokenKind::CarriageReturn:
        Check(text == "\r");
        break;
      case TokenKind::LineFeed:
        Check(text == "\n");
        break;
      case TokenKind::Tab:
        Check(text == "\t");
        break;
      case TokenKind::EndOfFile:
        Check(first == 26 && at + token.length == bytes.size());  // the mark and all after it
        break;
    }
    at += token.length;
  }
  Check(at == bytes.size());
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void CheckText(const orbendale::Panel& panel, const std::string& text) {
  std::size_t start = 0;
  for (const auto& row : panel.rows) {
    std::size_t end = text.find('\n', start);
    Check(end != std::string::npos);
    Check(CharacterCount(std::string_view(text).substr(start, end - start)) == row.size());
    start = end + 1;
  }
  Check(start == text.size());
}

// Skips an escaped character of the page's text: an entity or one UTF-8 character. Raw
// markup characters are refused.
std::size_t SkipCharacter(std::string_view page, std::size_t at) {
  Check(page[at] != '<' && page[at] != '>' && page[at] != '\n');
  if (page[at] == '&') {
    for (std::string_view entity : {"&amp;", "&lt;", "&gt;"}) {
      if (page.substr(at).starts_with(entity)) return at + entity.size();
    }
    Check(false);
  }
  ++at;
  while (at < page.size() && (static_cast<unsigned char>(page[at]) & 0xC0) == 0x80) ++at;
  return at;
}

std::size_t Expect(std::string_view page, std::size_t at, std::string_view text) {
  Check(page.substr(at).starts_with(text));
  return at + text.size();
}

constexpr const char kHexDigits[] = "0123456789ABCDEF";

void CheckHtml(const orbendale::Panel& panel, std::string_view page) {
  std::size_t at = Expect(page, 0,
                          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>");
  while (page[at] != '<') {
    Check(page[at] >= ' ' && page[at] <= '~');  // the title: printable ASCII only
    at = SkipCharacter(page, at);
  }
  at = Expect(page, at, "</title>\n<style>\n");
  std::size_t styleEnd = page.find("</style>\n</head>\n<body>\n<pre class=\"panel b", at);
  Check(styleEnd != std::string_view::npos);
  Check(page.substr(at, styleEnd - at).find('<') == std::string_view::npos);
  at = styleEnd + std::strlen("</style>\n</head>\n<body>\n<pre class=\"panel b");
  at = Expect(page, at, std::string(1, kHexDigits[panel.clearAttribute >> 4]) + "\">\n");
  for (const auto& row : panel.rows) {
    std::size_t cell = 0;
    while (page[at] != '\n') {
      std::uint8_t attribute = row.at(cell).attribute;
      std::string open = "<span class=\"b";
      open += kHexDigits[attribute >> 4];
      open += " f";
      open += kHexDigits[attribute & 15];
      open += "\">";
      at = Expect(page, at, open);
      Check(page[at] != '<');  // no empty run
      while (page[at] != '<') {
        Check(cell < row.size() && row[cell].attribute == attribute);
        at = SkipCharacter(page, at);
        ++cell;
      }
      at = Expect(page, at, "</span>");
      Check(cell == row.size() || row[cell].attribute != attribute);
    }
    Check(cell == row.size());
    ++at;
  }
  at = Expect(page, at, "</pre>\n</body>\n</html>\n");
  Check(at == page.size());
}

// Every escape starts a colour or clearing sequence, and no other control byte but the row
// ends is there.
void CheckAnsi(const orbendale::Panel& panel, std::string_view text) {
  std::size_t rowEnds = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c == 0x1B) {
      Check(at + 1 < text.size() && text[at + 1] == '[');
      at += 2;
      while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) ++at;
      Check(at < text.size() && (text[at] == 'm' || text[at] == 'H' || text[at] == 'J'));
    } else if (c == '\r') {
      Check(text.substr(at).starts_with("\r\n") && text.substr(0, at).ends_with("\x1b[0m"));
      ++rowEnds;
      ++at;
    } else {
      Check(c >= 0x20 && c != 0x7F);
    }
  }
  Check(rowEnds == panel.rows.size());
  Check(text.ends_with("\x1b[0m"));
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  if (size == 0) return 0;
  // The first byte: the length of the page title, which comes next; the rest is the bulletin.
  std::size_t titleLength = std::min<std::size_t>(data[0] % 32, size - 1);
  std::string_view title(reinterpret_cast<const char*>(data + 1), titleLength);
  std::string_view bytes(reinterpret_cast<const char*>(data + 1 + titleLength),
                         size - 1 - titleLength);

  std::vector<BulletinToken> tokens = TokenizeBulletin(bytes);
  CheckTokens(bytes, tokens);

  std::size_t codeBytes = 0;
  for (const BulletinToken& token : tokens) {
    bool code = token.kind == TokenKind::Colour || token.kind == TokenKind::ClearScreen ||
                token.kind == TokenKind::DisplayWord;
    if (code) codeBytes += token.length;
  }
  std::string stripped = StripBulletin(bytes);
  Check(IsSubsequence(stripped, bytes));
  Check(stripped.size() == bytes.size() - codeBytes);

  std::size_t nul = bytes.substr(0, bytes.find('\x1A')).find('\0');
  Check(FindBulletinFault(bytes).has_value() == (nul != std::string_view::npos));

  Panel panel = BuildPanel(bytes);
  for (const auto& row : panel.rows) Check(row.size() <= static_cast<std::size_t>(kPanelWidth));
  CheckText(panel, RenderText(panel));
  CheckHtml(panel, RenderHtml(panel, title));
  CheckAnsi(panel, RenderAnsi(panel, ColourDepth::Standard16));
  CheckAnsi(panel, RenderAnsi(panel, ColourDepth::TrueColour));
  return 0;
}
