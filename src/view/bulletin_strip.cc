/*
 * Joins the source bytes of the tokens it keeps; as the tokens cover the input in order, what is
 * not dropped comes out unchanged.
 */
#include "view/bulletin_strip.h"

#include "view/bulletin_tokens.h"

namespace orbendale {

std::string StripBulletin(std::string_view bulletin) {
  std::string out;
  out.reserve(bulletin.size());
  for (const BulletinToken& token : TokenizeBulletin(bulletin)) {
    switch (token.kind) {
      case TokenKind::Colour:
      case TokenKind::ClearScreen:
      case TokenKind::DisplayWord:
        break;
      default:
        out += bulletin.substr(token.offset, token.length);
        break;
    }
  }
  return out;
}

}  // namespace orbendale
