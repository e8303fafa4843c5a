// The kernel's rules for links, regular files and FIFOs in shared directories
// (fs.protected_symlinks, protected_regular, protected_fifos), as the tests of what they
// refuse need them: each at least 1, as Debian sets them. The tests only read them; a test
// never changes a setting of the machine it runs on (.ci/run turns them on for its run).
#pragma once

#include <string>

#include "support/end_to_end.h"

namespace orbendale {

// Empty when every rule is on; else why a test that relies on them cannot run here.
inline std::string ProtectedLinksMissing() {
  for (const char* name : {"protected_symlinks", "protected_regular", "protected_fifos"}) {
    const std::string value = ReadFileBytes(std::string("/proc/sys/fs/") + name);
    if (value.empty()) return std::string("cannot read fs.") + name + " here";
    if (value[0] < '1' || value[0] > '9') {
      return std::string("fs.") + name + " is " + value.substr(0, value.find('\n')) +
             " here, the test needs at least 1 (sysctl -w fs." + name + "=1)";
    }
  }
  return {};
}

}  // namespace orbendale
