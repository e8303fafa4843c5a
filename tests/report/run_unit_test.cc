// The run's steps in words come from the one table beside the steps themselves: every step
// the run marks has its words, and a position within a range counts from its first.
#include "report/run_unit.h"

#include <gtest/gtest.h>

#include <string>

namespace orbendale {
namespace {

TEST(RunUnitTest, EveryStepIsNamedInWords) {
  struct Case {
    StepLocation where;
    const char* words;
  };
  const Case cases[] = {
      {kBannerStep, "showing the banner"},
      {kConfigOpenStep, "opening DORVEX.CFG"},
      {kConfigFirstLineStep, "reading line 1 of DORVEX.CFG"},
      {NthStep(kConfigFirstLineStep, 3), "reading line 4 of DORVEX.CFG"},
      {kConfigCloseStep, "closing DORVEX.CFG"},
      {kTallyOpenStep, "opening the user file"},
      {kTallyLengthStep, "taking the user file's length"},
      {kTallyReadStep, "reading the user file's records"},
      {kTallyCloseStep, "closing the user file"},
      {kAverageStep, "computing the average calls per user"},
      {kPercentStep, "computing the percents and bars"},
      {kBarLengthStep, "computing the percents and bars"},
      {kBulletinOpenStep, "opening the bulletin"},
      {kBulletinTitleStep, "writing the bulletin"},
      {kBulletinBottomStep, "writing the bulletin"},
      {kBulletinCloseStep, "closing the bulletin and putting it in place"},
      {kEndStepCloseFiles, "closing the files at the end of the run"},
      {StepLocation{UnitBulletin, 21}, "step 0005:0015"},
      {StepLocation{7, 1}, "step 0007:0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StepAddress(c.where));
    EXPECT_EQ(DescribeStep(c.where), c.words);
  }
}

}  // namespace
}  // namespace orbendale
