/*
 * Walks the bulletin once from the front, taking one token at the current offset and moving on by
 * its length, so tokens neither overlap nor leave gaps. At an "@" CodeAt is tried first; when it
 * finds nothing, ByteKind classes the byte alone. An end-of-file byte ends the walk with one token
 * for all that remains.
 */
#include "view/bulletin_tokens.h"

#include <array>
#include <optional>

namespace orbendale {
namespace {

constexpr std::string_view kClearScreenWord = "@CLS@";

// Words that only steer the display (paging, breaking off, pausing): consumed, not shown.
constexpr std::array<std::string_view, 5> kSilentWords = {
    "@MOREOFF@", "@MOREON@", "@BREAKON@", "@BREAKOFF@", "@PAUSE@",
};

constexpr unsigned char kEndOfFileMark = 26;

std::optional<std::uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// The token that begins with the "@" at `at`, or nothing when the "@" stands for itself.
std::optional<BulletinToken> CodeAt(std::string_view bulletin, std::size_t at) {
  const std::string_view rest = bulletin.substr(at);
  // The size test keeps rest[2] and rest[3] in range; a cut-off "@X1" at the end stays plain
  // characters.
  if (rest.size() >= 4 && rest[1] == 'X') {
    const auto high = HexDigit(rest[2]);
    const auto low = HexDigit(rest[3]);
    if (high && low) {
      // The first digit is the high half: "@X1F" gives 1 << 4 | 15 = 31.
      return BulletinToken{TokenKind::Colour, static_cast<std::uint8_t>(*high << 4 | *low), at, 4};
    }
  }
  if (rest.starts_with(kClearScreenWord)) {
    return BulletinToken{TokenKind::ClearScreen, 0, at, kClearScreenWord.size()};
  }
  for (const std::string_view word : kSilentWords) {
    // Matching is exact, so "@pause@" is shown as text.
    if (rest.starts_with(word)) return BulletinToken{TokenKind::DisplayWord, 0, at, word.size()};
  }
  return std::nullopt;
}

TokenKind ByteKind(unsigned char byte) {
  switch (byte) {
    case '\r':
      return TokenKind::CarriageReturn;
    case '\n':
      return TokenKind::LineFeed;
    case '\t':
      return TokenKind::Tab;
    default:
      return TokenKind::Glyph;
  }
}

}  // namespace

std::vector<BulletinToken> TokenizeBulletin(std::string_view bulletin) {
  std::vector<BulletinToken> tokens;
  std::size_t at = 0;
  while (at < bulletin.size()) {
    const auto byte = static_cast<unsigned char>(bulletin[at]);
    if (byte == kEndOfFileMark) {
      tokens.push_back({TokenKind::EndOfFile, byte, at, bulletin.size() - at});
      break;
    }
    if (byte == '@') {
      if (const auto code = CodeAt(bulletin, at)) {
        tokens.push_back(*code);
        at += code->length;
        continue;
      }
    }
    // A failed "@" takes one byte only, so in "@@CLS@" the first is a glyph and the second still
    // clears the screen.
    tokens.push_back({ByteKind(byte), byte, at, 1});
    ++at;
  }
  return tokens;
}

}  // namespace orbendale
