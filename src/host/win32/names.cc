/*
 * Converts paths between code page 437 and UTF-16, each way with one call that measures, one that
 * fills the string, and a final swap of separators.
 */
#include "host/win32/names.h"

#include <algorithm>

#include "host/win32/windows_api.h"

namespace orbendale {
namespace {

constexpr UINT kBoardCodePage = 437;

}  // namespace

std::wstring WidePath(std::string_view path) {
  std::wstring wide;
  // The conversion call treats a zero length as an error, so empty paths return early.
  if (path.empty()) return wide;
  int size = ::MultiByteToWideChar(kBoardCodePage, 0, path.data(), static_cast<int>(path.size()),
                                   nullptr, 0);
  wide.resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(kBoardCodePage, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        size);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::string HostPathOf(std::wstring_view path) {
  std::string narrow;
  if (path.empty()) return narrow;
  // Without WC_NO_BEST_FIT_CHARS a lookalike letter could stand in for a missing one and name a
  // different file.
  int size = ::WideCharToMultiByte(kBoardCodePage, WC_NO_BEST_FIT_CHARS, path.data(),
                                   static_cast<int>(path.size()), nullptr, 0, "?", nullptr);
  narrow.resize(static_cast<std::size_t>(size));
  ::WideCharToMultiByte(kBoardCodePage, WC_NO_BEST_FIT_CHARS, path.data(),
                        static_cast<int>(path.size()), narrow.data(), size, "?", nullptr);
  std::replace(narrow.begin(), narrow.end(), '\\', '/');
  return narrow;
}

}  // namespace orbendale
