// What to change: one sentence for the error a run stops at, chosen from a table by the
// error, the step and what the facts show.
#pragma once

#include <string>

#include "host/host_family.h"

namespace orbendale {

struct CheckResult;

// Empty when the run writes its bulletin. The sentence speaks the terms of the host the
// programs are built for, or of the host given.
std::string AdviceFor(const CheckResult& result);
std::string AdviceFor(const CheckResult& result, HostFamily host);

}  // namespace orbendale
