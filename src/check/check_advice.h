// What to change: one sentence for the error a run stops at, chosen from a table by the
// error, the step and what the facts show.
#pragma once

#include <string>

namespace orbendale {

struct CheckResult;

// Empty when the run writes its bulletin.
std::string AdviceFor(const CheckResult& result);

}  // namespace orbendale
