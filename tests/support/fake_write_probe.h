// The configuration check's questions to the host, answered as the in-memory host would for
// root: every change allowed, but in the directories closed to new entries and for the files
// another program keeps from being replaced.
#pragma once

#include <cerrno>
#include <set>
#include <string>

#include "host/write_probe.h"

namespace orbendale {

class FakeWriteProbe final : public WriteProbe {
 public:
  int MayOpen(const std::string&, FileAccess) override { return 0; }
  int MayChangeDirectory(const std::string& directory) override {
    return closed.contains(directory) ? -EACCES : 0;
  }
  int MayReplace(const std::string& path) override { return held.contains(path) ? -EBUSY : 0; }
  FileStatus NewFileStatus(std::uint32_t requestedMode) override {
    FileStatus status;
    status.isRegular = true;
    status.mode = requestedMode & 0644;
    status.linkCount = 1;
    return status;
  }

  std::set<std::string> closed;
  std::set<std::string> held;
};

}  // namespace orbendale
