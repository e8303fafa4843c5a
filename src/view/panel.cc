/*
 * Plays a bulletin's tokens as cursor moves and cell writes on a grid that grows. BuildPanel hands
 * them in order to one PanelWriter, whose cursor and colours carry over between tokens. Take moves
 * the panel out, so it comes last.
 */
#include "view/panel.h"

#include <cstddef>
#include <utility>

#include "view/bulletin_tokens.h"

namespace orbendale {
namespace {

constexpr int kTabWidth = 8;

class PanelWriter {
 public:
  void Draw(unsigned char byte) {
    if (column_ == kPanelWidth) NextRow();  // the wrap waits for the next character
    if (panel_.rows.size() <= row_) panel_.rows.resize(row_ + 1);
    auto& cells = panel_.rows[row_];
    const PanelCell cell{byte, attribute_};
    // Drawing alone advances the column, so it never passes the row's end: cells are overwritten
    // after a carriage return, then appended.
    if (static_cast<std::size_t>(column_) < cells.size()) {
      cells[column_] = cell;
    } else {
      cells.push_back(cell);
    }
    ++column_;
  }

  void Tab() {
    // Draws at least one blank, so column 8 goes to 16; from 80 it wraps and stops at 8.
    do {
      Draw(' ');
    } while (column_ % kTabWidth != 0);
  }

  void CarriageReturn() { column_ = 0; }

  void NextRow() {
    ++row_;
    column_ = 0;
    // Adds only the rows above the cursor, so a final line end leaves no extra empty row.
    if (panel_.rows.size() < row_) panel_.rows.resize(row_);
  }

  void Clear() {
    panel_.rows.clear();
    panel_.cleared = true;
    panel_.clearAttribute = attribute_;
    row_ = 0;
    column_ = 0;
  }

  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  Panel Take() { return std::move(panel_); }

 private:
  Panel panel_;
  std::size_t row_ = 0;
  int column_ = 0;
  std::uint8_t attribute_ = kDefaultAttribute;
};

}  // namespace

Panel BuildPanel(std::string_view bulletin) {
  PanelWriter writer;
  for (const BulletinToken& token : TokenizeBulletin(bulletin)) {
    switch (token.kind) {
      case TokenKind::Glyph:
        writer.Draw(token.value);
        break;
      case TokenKind::Colour:
        writer.SetAttribute(token.value);
        break;
      case TokenKind::ClearScreen:
        writer.Clear();
        break;
      case TokenKind::DisplayWord:
      case TokenKind::EndOfFile:
        break;
      case TokenKind::CarriageReturn:
        writer.CarriageReturn();
        break;
      case TokenKind::LineFeed:
        writer.NextRow();
        break;
      case TokenKind::Tab:
        writer.Tab();
        break;
    }
  }
  return writer.Take();
}

}  // namespace orbendale
