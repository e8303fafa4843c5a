#include "report/bulletin.h"

#include <string>

#include "report/run_unit.h"
#include "services/errors/run_error.h"
#include "services/files/text_building.h"
#include "services/numbers/float_arithmetic.h"
#include "services/numbers/number_picture.h"

namespace orbendale {
namespace {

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

constexpr int kBarWidth = 38;

// The credit bar's text: exactly 46 characters, a blank at each end.
constexpr const char kCreditText[] = " Dorvex v2.0 * Sample Board * +1 555 555 0100 ";
static_assert(sizeof kCreditText - 1 == 46);

std::string Char(int code) { return CharacterText(code); }

std::string LeftFrame() {
  return "@X0F" + Char(kFullBlock) + "@X07" + Char(kFullBlock) + "@X11" + Char(kFullBlock);
}

std::string RightFrame() {
  return "@X11" + Char(kFullBlock) + "@X07" + Char(kFullBlock) + "@X08" + Char(kFullBlock);
}

class BulletinWriter {
 public:
  explicit BulletinWriter(FileChannels& channels) : channels_(channels) {}
  void Text(const std::string& text) { channels_.WriteText(kFile, text); }
  void Line(const std::string& text) { channels_.WriteLine(kFile, text); }

 private:
  FileChannels& channels_;
};

void WriteTitle(BulletinWriter& out) {
  out.Line("@X0F@MOREOFF@@BREAKON@@CLS@");
  out.Text("@X0F" + Char(kFullBlock) + "@X7F" + RepeatCharacter(29, kUpperHalf));
  out.Text("@X71 Pendravoltaskins @X7F" + RepeatCharacter(29, kUpperHalf));
  out.Line("@X08" + Char(kFullBlock));
}

void WriteHeader(BulletinWriter& out) {
  out.Text(LeftFrame());
  out.Text("@X10" + Char(kTopLeft) + RepeatCharacter(3, kHorizontal));
  out.Text("@X1F Calls @X10" + RepeatCharacter(3, kHorizontal) + "@X19" + Char(kTopRight));
  out.Text("@X10" + Char(kTopLeft) + "@X1F Users @X19" + Char(kTopRight));
  out.Text("@X10" + Char(kTopLeft) + RepeatCharacter(28, kHorizontal));
  out.Text("@X1F % of Total Users @X19" + Char(kTopRight));
  out.Line(RightFrame());
}

void WriteRow(BulletinWriter& out, const CallRange& range) {
  out.Text(LeftFrame());
  out.Text("@X10" + Char(kVertical) + "@X1B" + range.label);
  out.Text("@X19" + Char(kVertical) + "@X10" + Char(kVertical) + "@X1B");
  out.Text(FormatNumber("######", range.users));
  out.Text(" @X19" + Char(kVertical) + "@X10" + Char(kVertical) + "@X1B");
  out.Text(FormatNumber("####.##", range.percent));
  out.Text(" @X1A" + RepeatCharacter(RoundToInteger(range.barLength), kUpperHalf));
  float fill = static_cast<float>(kBarWidth) - range.barLength;
  out.Text(Blanks(RoundToInteger(fill)) + "@X19" + Char(kVertical));
  out.Line(RightFrame());
}

void WriteBottom(BulletinWriter& out) {
  out.Text(LeftFrame());
  out.Text("@X10" + Char(kBottomLeft) + "@X19" + RepeatCharacter(13, kHorizontal) +
           Char(kBottomRight));
  out.Text("@X10" + Char(kBottomLeft) + "@X19" + RepeatCharacter(7, kHorizontal) +
           Char(kBottomRight));
  out.Text("@X10" + Char(kBottomLeft) + "@X19" + RepeatCharacter(46, kHorizontal) +
           Char(kBottomRight));
  out.Line(RightFrame());
}

void WriteCredit(BulletinWriter& out, const CallStats& stats) {
  out.Text("@X0F" + Char(kFullBlock) + "@X78" + RepeatCharacter(15, kLowerHalf));
  out.Text(std::string("@X70") + kCreditText);
  out.Line("@X78" + RepeatCharacter(15, kLowerHalf) + "@X08" + Char(kFullBlock));
  out.Text(Blanks(24) + "@X0E" + "Average Calls Per User = ");
  out.Line(FormatNumber("##.##", stats.averageCalls));
}

}  // namespace

void WriteBulletin(FileChannels& channels, const ReportConfig& config, const RangeTable& ranges,
                   const CallStats& stats) {
  StepMark mark(UnitBulletin, 1);
  channels.OpenForReplacement(kFile, config.bulletinPrefix + ".BBS");
  BulletinWriter out(channels);
  StepMark titleMark(UnitBulletin, 2);
  WriteTitle(out);
  WriteHeader(out);
  std::uint16_t step = 3;
  for (const CallRange& range : ranges) {
    StepMark rowMark(UnitBulletin, step++);
    WriteRow(out, range);
  }
  StepMark bottomMark(UnitBulletin, step++);
  WriteBottom(out);
  WriteCredit(out, stats);
  StepMark closeMark(UnitBulletin, step);
  channels.CloseFile(kFile);
}

}  // namespace orbendale
