// The Win32 host's bits for a name nobody may take first (UnguessableBits): from the
// processor's generator where it has one, and never the same from draw to draw, as a
// generator stuck at all ones would give them.
#include "host/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace orbendale {
namespace {

TEST(Win32ProcessTest, UnguessableBitsDifferFromDrawToDraw) {
  std::set<std::uint32_t> drawn;
  for (int i = 0; i < 16; ++i) drawn.insert(UnguessableBits());
  EXPECT_GT(drawn.size(), 14u);
}

}  // namespace
}  // namespace orbendale
