/*
 * Checks that RaiseRunError throws a RunError carrying the step of the StepMark then in force, and
 * that marks nest by scope.
 */
#include "runtime/errors/run_error.h"

#include <gtest/gtest.h>

namespace orbendale {
namespace {

TEST(RunErrorTest, CarriesIdentifierClassAndStep) {
  StepMark mark(3, 4);
  try {
    RaiseRunError(StringSpaceCorrupt);
    FAIL() << "RaiseRunError returned";
  } catch (const RunError& error) {
    EXPECT_EQ(error.id(), 0x9000);
    // The class is the high byte of the identifier: 9000h gives 90h.
    EXPECT_EQ(error.errorClass(), 0x90);
    EXPECT_FALSE(error.IsOrdinary());
    EXPECT_EQ(error.where().unit, 3);
    EXPECT_EQ(error.where().position, 4);
  }
}

TEST(RunErrorTest, StepMarkRestoresThePreviousStep) {
  StepMark outer(2, 1);
  {
    StepMark inner(2, 2);
    EXPECT_EQ(CurrentStep().position, 2);
  }
  EXPECT_EQ(CurrentStep().position, 1);
}

}  // namespace
}  // namespace orbendale
