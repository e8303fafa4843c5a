// Building texts for output: joins, single characters and runs of one character. Texts are
// code-page-437 bytes; a text holds at most kMaxTextLength of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orbendale {

// The most characters a text can hold; a longer result is OutOfStringSpace.
constexpr std::size_t kMaxTextLength = 32767;

// The first text, then the second.
std::string JoinText(std::string_view first, std::string_view second);

// The one-character text of a code 0-255; any other code is IllegalFunctionCall.
std::string CharacterText(int code);

// count copies of the character with the code; a negative count or a code outside 0-255
// is IllegalFunctionCall.
std::string RepeatCharacter(int count, int code);

// count copies of the first character of source; an empty source or a negative count is
// IllegalFunctionCall.
std::string RepeatCharacter(int count, std::string_view source);

// count blanks; a negative count is IllegalFunctionCall.
std::string Blanks(int count);

}  // namespace orbendale
