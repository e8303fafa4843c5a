/*
 * Builds output texts by testing lengths, counts and codes before allocating or narrowing; the
 * functions that repeat a character share one helper.
 */
#include "runtime/files/text_building.h"

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

void CheckLength(std::size_t length) {
  if (length > kMaxTextLength) RaiseRunError(OutOfStringSpace);
}

void CheckCode(int code) {
  if (code < 0 || code > 255) RaiseRunError(IllegalFunctionCall);
}

std::string Run(int count, char c) {
  // Tested before the cast: -1 as std::size_t would be huge and raise OutOfStringSpace instead.
  if (count < 0) RaiseRunError(IllegalFunctionCall);
  CheckLength(static_cast<std::size_t>(count));
  return std::string(static_cast<std::size_t>(count), c);
}

}  // namespace

std::string JoinText(std::string_view first, std::string_view second) {
  CheckLength(first.size() + second.size());
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return joined;
}

std::string CharacterText(int code) {
  // Without this check the cast would wrap: 321 would give byte 65.
  CheckCode(code);
  return std::string(1, static_cast<char>(code));
}

std::string RepeatCharacter(int count, int code) {
  CheckCode(code);
  return Run(count, static_cast<char>(code));
}

std::string RepeatCharacter(int count, std::string_view source) {
  // Must come before front(), which is undefined on an empty view; an empty source raises even
  // when count is 0.
  if (source.empty()) RaiseRunError(IllegalFunctionCall);
  return Run(count, source.front());
}

std::string Blanks(int count) { return Run(count, ' '); }

}  // namespace orbendale
