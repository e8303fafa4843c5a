// What to change: one sentence for the error a run stops at, chosen from a table by the
// error, the step and what the facts show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_family.h"

namespace orbendale {

struct AccountFact;
struct CheckResult;
struct WalkRefusalDetail;

// "root", or "uid 65534".
std::string OwnerWords(std::uint32_t owner);
// Why the walk of a name, or the open of what it found, was refused, in one clause: "the link
// `/bbs/CALLS.BBS` is owned by uid 65534 and leads to a file of root". Empty for none. The
// path is as the host has it: show the words through SafeBytes.
std::string RefusalWords(const WalkRefusalDetail& refusal);
// The same, accounts named by the names given where the user database has them.
std::string RefusalWords(const WalkRefusalDetail& refusal,
                         const std::vector<AccountFact>& accounts);

// Where a run with root's rights acts as the one account that controls the board: "DORVEX.CFG
// and this directory belong to bbs: a run as root here runs as bbs". Empty otherwise.
std::string ActingWords(const CheckResult& result);

// Empty when the run writes its bulletin. The sentence speaks the terms of the host the
// programs are built for, or of the host given.
std::string AdviceFor(const CheckResult& result);
std::string AdviceFor(const CheckResult& result, HostFamily host);

}  // namespace orbendale
