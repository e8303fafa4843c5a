// A fuzz target's own checks: a failed one stops the fuzzer with the input that broke it.
#pragma once

#include <cstdlib>

namespace orbendale {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace orbendale
