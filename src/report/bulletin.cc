/*
 * Draws the finished statistics as a coloured 78-column text panel and writes it to file number 1.
 * WriteBulletin opens the file, then has title, header, range rows, bottom edge and credit written
 * strictly from top to bottom, since nothing goes back to an earlier line. The pieces of a panel
 * line go out through Text, which leaves the line open, and the last one through Line, which ends
 * it. Step marks set along the way tell which part a failure belongs to.
 */
#include "report/bulletin.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "report/bulletin_layout.h"
#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/text_building.h"
#include "runtime/numbers/float_arithmetic.h"
#include "runtime/numbers/number_picture.h"

namespace orbendale {
namespace {

// LoadReportConfig reads on the same number and closes it before it returns, so the number has to
// be free again when the bulletin is opened.
constexpr int kFile = 1;

// Code-page-437 bytes of the panel.
constexpr int kFullBlock = 219;
constexpr int kUpperHalf = 223;
constexpr int kLowerHalf = 220;
constexpr int kTopLeft = 218;
constexpr int kTopRight = 191;
constexpr int kBottomLeft = 192;
constexpr int kBottomRight = 217;
constexpr int kHorizontal = 196;
constexpr int kVertical = 179;

// Joins the pieces one after another through the text-building operations, so that every
// piece of the bulletin has its length checked as any text of the run.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text = JoinText(text, piece);
  return text;
}

std::string Char(int code) { return CharacterText(code); }

std::string LeftFrame() {
  return Join({"@X0F", Char(kFullBlock), "@X07", Char(kFullBlock), "@X11", Char(kFullBlock)});
}

std::string RightFrame() {
  return Join({"@X11", Char(kFullBlock), "@X07", Char(kFullBlock), "@X08", Char(kFullBlock)});
}

class BulletinWriter {
 public:
  // Keeps only a reference: the channels must outlive the writer, and file number 1 must be open
  // before the first write.
  explicit BulletinWriter(FileChannels& channels) : channels_(channels) {}
  void Text(const std::string& text) { channels_.WriteText(kFile, text); }
  void Line(const std::string& text) { channels_.WriteLine(kFile, text); }

 private:
  FileChannels& channels_;
};

void WriteTitle(BulletinWriter& out) {
  out.Line("@X0F@MOREOFF@@BREAKON@@CLS@");
  // This line and the credit line have no boxes but must match the frame: 1 + 29 + 18 + 29 + 1 =
  // 78 columns. The @X codes count for none of them.
  out.Text(Join({"@X0F", Char(kFullBlock), "@X7F", RepeatCharacter(kTitleRuleWidth, kUpperHalf)}));
  out.Text(Join({"@X71", kTitleText, "@X7F", RepeatCharacter(kTitleRuleWidth, kUpperHalf)}));
  out.Line(Join({"@X08", Char(kFullBlock)}));
}

void WriteHeader(BulletinWriter& out) {
  out.Text(LeftFrame());
  out.Text(Join({"@X10", Char(kTopLeft), RepeatCharacter(kCallsRuleWidth, kHorizontal)}));
  out.Text(Join(
      {"@X1F Calls @X10", RepeatCharacter(kCallsRuleWidth, kHorizontal), "@X19", Char(kTopRight)}));
  out.Text(Join({"@X10", Char(kTopLeft), "@X1F Users @X19", Char(kTopRight)}));
  out.Text(Join({"@X10", Char(kTopLeft), RepeatCharacter(kPercentRuleWidth, kHorizontal)}));
  out.Text(Join({"@X1F", kPercentHeading, "@X19", Char(kTopRight)}));
  out.Line(RightFrame());
}

void WriteRow(BulletinWriter& out, const CallRange& range) {
  out.Text(LeftFrame());
  out.Text(Join({"@X10", Char(kVertical), "@X1B", range.label}));
  out.Text(Join({"@X19", Char(kVertical), "@X10", Char(kVertical), "@X1B"}));
  // Six digits and the blank that starts the next piece fill the 7 columns of the users box.
  out.Text(FormatNumber("######", range.users));
  out.Text(Join({" @X19", Char(kVertical), "@X10", Char(kVertical), "@X1B"}));
  out.Text(FormatNumber("####.##", range.percent));
  out.Text(Join({" @X1A", RepeatCharacter(RoundToInteger(range.barLength), kUpperHalf)}));
  // Bar and blanks share 38 columns, so the right edge stays in line: a bar of 12 leaves 26
  // blanks.
  float fill = static_cast<float>(kBarWidth) - range.barLength;
  out.Text(Join({Blanks(RoundToInteger(fill)), "@X19", Char(kVertical)}));
  out.Line(RightFrame());
}

// The bottom edge of a box of the given inner width.
std::string BoxBottom(int width) {
  return Join(
      {"@X10", Char(kBottomLeft), "@X19", RepeatCharacter(width, kHorizontal), Char(kBottomRight)});
}

// With its two corners each box is 15, 9 or 48 columns wide; the two frames add 6, which makes 78.
void WriteBottom(BulletinWriter& out) {
  out.Text(LeftFrame());
  out.Text(BoxBottom(kCallsBoxWidth));
  out.Text(BoxBottom(kUsersBoxWidth));
  out.Text(BoxBottom(kPercentBoxWidth));
  out.Line(RightFrame());
}

void WriteCredit(BulletinWriter& out, const CallStats& stats) {
  out.Text(Join({"@X0F", Char(kFullBlock), "@X78", RepeatCharacter(kCreditRuleWidth, kLowerHalf)}));
  out.Text(Join({"@X70", kCreditText}));
  out.Line(Join({"@X78", RepeatCharacter(kCreditRuleWidth, kLowerHalf), "@X08", Char(kFullBlock)}));
  out.Text(Join({Blanks(kAverageIndent), "@X0E", "Average Calls Per User = "}));
  out.Line(FormatNumber("##.##", stats.averageCalls));
}

}  // namespace

void WriteBulletin(FileChannels& channels, const ReportConfig& config, const RangeTable& ranges,
                   const CallStats& stats) {
  StepMark mark(kBulletinOpenStep);
  channels.OpenForReplacement(kFile, config.bulletinPrefix + ".BBS");
  BulletinWriter out(channels);
  StepMark titleMark(kBulletinTitleStep);
  WriteTitle(out);
  WriteHeader(out);
  for (int row = 0; row < kRangeCount; ++row) {
    // Row 0 is marked as position 3 and row 15 as position 18, right before the bottom step at 19.
    StepMark rowMark(NthStep(kBulletinFirstRowStep, row));
    WriteRow(out, ranges[row]);
  }
  StepMark bottomMark(kBulletinBottomStep);
  WriteBottom(out);
  WriteCredit(out, stats);
  StepMark closeMark(kBulletinCloseStep);
  channels.CloseFile(kFile);
}

}  // namespace orbendale
