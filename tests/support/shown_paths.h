// Expected texts in the terms of the host the tests run on: the check shows host paths as the
// host's own users write them.
#pragma once

#include <string>

#include "host/process.h"

namespace orbendale {

// The text with every occurrence of the host path in the form the host shows it.
inline std::string ShownPaths(std::string text, const std::string& hostPath) {
  const std::string shown = ShownPath(hostPath);
  for (std::size_t at = text.find(hostPath); at != std::string::npos;
       at = text.find(hostPath, at + shown.size())) {
    text.replace(at, hostPath.size(), shown);
  }
  return text;
}

}  // namespace orbendale
