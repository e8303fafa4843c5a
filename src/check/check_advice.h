// What to change: one sentence for the error a run stops at, chosen from a table by the
// error, the step and what the facts show.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_family.h"

namespace orbendale {

struct CheckResult;
struct WalkRefusalDetail;

// "root", or "uid 65534".
std::string OwnerWords(std::uint32_t owner);
// Why the walk of a name, or the open of what it found, was refused, in one clause: "the link
// `/bbs/CALLS.BBS` is owned by uid 65534 and leads to a file of root". Empty for none. The
// path is as the host has it: show the words through SafeBytes.
std::string RefusalWords(const WalkRefusalDetail& refusal);

// Empty when the run writes its bulletin. The sentence speaks the terms of the host the
// programs are built for, or of the host given.
std::string AdviceFor(const CheckResult& result);
std::string AdviceFor(const CheckResult& result, HostFamily host);

}  // namespace orbendale
