// The sample bulletin kept as test data, and its lines: shared by the viewer's tests.
#pragma once

#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {

// The bulletin of a board of four users with 5, 7, 9 and 1200 calls.
inline std::string FourRecordBulletin() { return ReadFileBytes(FourRecordBulletinPath()); }

// The text cut at every line end; a last line without its end is kept.
inline std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(end, at)) != std::string::npos;) {
    lines.push_back(text.substr(at, found - at));
    at = found + end.size();
  }
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

}  // namespace orbendale
