/*
 * Gives a host path its Windows look, "C:/BBS" becoming "C:\BBS", for display.
 */
#include <algorithm>

#include "host/shown_path.h"

namespace orbendale {

std::string ShownPath(const std::string& hostPath) {
  std::string shown = hostPath;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

}  // namespace orbendale
