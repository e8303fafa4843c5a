// The bulletin as boards show it to callers without colour.
#pragma once

#include <string>
#include <string_view>

namespace orbendale {

// The bulletin's own bytes without its colour codes and display words; line ends, every
// other byte, and an end-of-file mark with whatever follows it, stay as they are.
std::string StripBulletin(std::string_view bulletin);

}  // namespace orbendale
