// The report run's steps, as a failure location names them: the unit is the phase, the
// position the step within it. A fatal report shows a location as unit:position, four
// hexadecimal digits each; the README's table "Failure locations" lists the same steps.
#pragma once

#include <cstdint>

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

static_assert(kConfigCloseStep.position == kConfigFirstLineStep.position + kConfigLineCount);
static_assert(kBulletinBottomStep.position == kBulletinFirstRowStep.position + kRangeCount);
static_assert(kBulletinCloseStep.position == kBulletinBottomStep.position + 1);

}  // namespace orbendale
