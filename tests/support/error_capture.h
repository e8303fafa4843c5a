// The run-time error an action raises, for tests that expect one.
#pragma once

#include "runtime/errors/run_error.h"

namespace orbendale {

// The identifier of the RunError the action raises, or 0 when it raises none.
template <typename Action>
int ErrorOf(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.id();
  }
  return 0;
}

}  // namespace orbendale
