// A bulletin read as the board reads it: characters, "@X" colour codes, display words and
// the control bytes that move the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orbendale {

enum class TokenKind : std::uint8_t {
  Glyph,           // one byte drawn as its code-page-437 shape; value is the byte
  Colour,          // "@X" and two hexadecimal digits; value is the attribute
  ClearScreen,     // "@CLS@"
  DisplayWord,     // another instruction to the board software, shown as nothing
  CarriageReturn,  // byte 13
  LineFeed,        // byte 10
  Tab,             // byte 9
  EndOfFile,       // byte 26 and everything after it
};

struct BulletinToken {
  TokenKind kind;
  std::uint8_t value;
  std::size_t offset;  // where the token's bytes begin in the bulletin
  std::size_t length;  // how many bytes it takes
};

// Splits the bulletin into tokens covering every byte in order. An "@" that does not begin a
// colour code or a display word is an ordinary glyph.
std::vector<BulletinToken> TokenizeBulletin(std::string_view bulletin);

}  // namespace orbendale
