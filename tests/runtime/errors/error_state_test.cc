/*
 * Checks how RecordRunError stores an error's number and step in ErrorState and picks a route from
 * the flags it finds there. An error goes to the trap if it is ordinary, the trap is armed and no
 * handler is running; otherwise it is reported.
 */
#include "runtime/errors/error_state.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

TEST(RecordRunErrorTest, TrapTakesOnlyOrdinaryErrorsWhileArmedAndIdle) {
  const struct {
    std::uint16_t id;
    bool armed;
    bool inHandler;
    ErrorRoute route;
  } cases[] = {
      {DiskFull, true, false, ErrorRoute::Trap},
      {DiskFull, true, true, ErrorRoute::Report},
      {DiskFull, false, false, ErrorRoute::Report},
      {StringSpaceCorrupt, true, false, ErrorRoute::Report},
      {OutOfStackSpace, true, false, ErrorRoute::Report},
  };
  for (const auto& c : cases) {
    ErrorState errors;
    errors.trapArmed = c.armed;
    // An error raised inside the handler must not enter it again, so DiskFull is reported here
    // even though the trap is armed.
    errors.inHandler = c.inHandler;
    ErrorRoute route = RecordRunError(errors, RunError(c.id, {5, 7}));
    EXPECT_EQ(route, c.route) << std::hex << c.id << c.armed << c.inHandler;
    EXPECT_EQ(errors.currentError, c.id);
    EXPECT_EQ(errors.location.unit, 5);
    EXPECT_EQ(errors.location.position, 7);
    // Taken: no further error is taken; escaped: the flag is cleared for the report.
    EXPECT_EQ(errors.inHandler, route == ErrorRoute::Trap);
  }
}

}  // namespace
}  // namespace orbendale
