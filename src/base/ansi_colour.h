// The PC's eight base colours in the numbering of ANSI terminals: the PC counts blue as 1 and
// red as 4, ANSI the other way round. Bright colours are the same eight with the high bit.
#pragma once

#include <array>

namespace orbendale {

inline constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace orbendale
