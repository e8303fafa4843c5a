// The report run's steps, as a failure location names them: the unit is the phase, the
// position the step within it. A fatal report shows a location as unit:position, four
// hexadecimal digits each; the README's table "Failure locations" lists the same steps.
#pragma once

#include <cstdint>
#include <string>

#include "report/report_state.h"
#include "runtime/errors/run_error.h"

namespace orbendale {

enum RunUnit : std::uint16_t {
  UnitDriver = 1,
  UnitConfig = 2,
  UnitTally = 3,
  UnitStats = 4,
  UnitBulletin = 5,
  UnitEnd = 6,
};

// 0001: the driver.
inline constexpr StepLocation kBannerStep{UnitDriver, 1};

// 0002: the configuration, DORVEX.CFG.
inline constexpr StepLocation kConfigOpenStep{UnitConfig, 1};
inline constexpr StepLocation kConfigFirstLineStep{UnitConfig, 2};  // line n at 1 + n
inline constexpr StepLocation kConfigCloseStep{UnitConfig, 6};
inline constexpr int kConfigLineCount = 4;

// 0003: the user file's tally.
inline constexpr StepLocation kTallyOpenStep{UnitTally, 1};
inline constexpr StepLocation kTallyLengthStep{UnitTally, 2};
inline constexpr StepLocation kTallyReadStep{UnitTally, 3};
inline constexpr StepLocation kTallyCloseStep{UnitTally, 4};

// 0004: the statistics. Position 3 is not used.
inline constexpr StepLocation kAverageStep{UnitStats, 1};
inline constexpr StepLocation kPercentStep{UnitStats, 2};  // and the largest percent
inline constexpr StepLocation kBarScaleStep{UnitStats, 4};
inline constexpr StepLocation kBarLengthStep{UnitStats, 5};

// 0005: the bulletin.
inline constexpr StepLocation kBulletinOpenStep{UnitBulletin, 1};
inline constexpr StepLocation kBulletinTitleStep{UnitBulletin, 2};     // title and header
inline constexpr StepLocation kBulletinFirstRowStep{UnitBulletin, 3};  // row n at 2 + n
inline constexpr StepLocation kBulletinBottomStep{UnitBulletin, 19};   // bottom and credit
inline constexpr StepLocation kBulletinCloseStep{UnitBulletin, 20};

// 0006: the end step's closing of every file still open.
inline constexpr StepLocation kEndStepCloseFiles{UnitEnd, 1};

// The step of the nth line or row, counting from 0.
constexpr StepLocation NthStep(StepLocation first, int n) {
  return {first.unit, static_cast<std::uint16_t>(first.position + n)};
}

// The steps in words, as the configuration check names them: each row the steps from first
// to last; %d in its text is the position less the first plus one.
struct StepText {
  StepLocation first;
  std::uint16_t last;
  const char* text;
};

inline constexpr StepText kStepTexts[] = {
    {kBannerStep, kBannerStep.position, "showing the banner"},
    {kConfigOpenStep, kConfigOpenStep.position, "opening DORVEX.CFG"},
    {kConfigFirstLineStep, kConfigCloseStep.position - 1, "reading line %d of DORVEX.CFG"},
    {kConfigCloseStep, kConfigCloseStep.position, "closing DORVEX.CFG"},
    {kTallyOpenStep, kTallyOpenStep.position, "opening the user file"},
    {kTallyLengthStep, kTallyLengthStep.position, "taking the user file's length"},
    {kTallyReadStep, kTallyReadStep.position, "reading the user file's records"},
    {kTallyCloseStep, kTallyCloseStep.position, "closing the user file"},
    {kAverageStep, kAverageStep.position, "computing the average calls per user"},
    {kPercentStep, kBarLengthStep.position, "computing the percents and bars"},
    {kBulletinOpenStep, kBulletinOpenStep.position, "opening the bulletin"},
    {kBulletinTitleStep, kBulletinBottomStep.position, "writing the bulletin"},
    {kBulletinCloseStep, kBulletinCloseStep.position,
     "closing the bulletin and putting it in place"},
    {kEndStepCloseFiles, kEndStepCloseFiles.position, "closing the files at the end of the run"},
};

// The step in words ("reading line 2 of DORVEX.CFG"); "step 0005:0015" for one the table has not.
std::string DescribeStep(StepLocation where);
// "0005:0001".
std::string StepAddress(StepLocation where);

static_assert(kConfigCloseStep.position == kConfigFirstLineStep.position + kConfigLineCount);
static_assert(kBulletinBottomStep.position == kBulletinFirstRowStep.position + kRangeCount);
static_assert(kBulletinCloseStep.position == kBulletinBottomStep.position + 1);

}  // namespace orbendale
