// The kernel's fs.protected_symlinks, protected_regular and protected_fifos rules set to 1
// for a test's lifetime. The sysctls are the machine's, shared by every test process: a lock
// on one of them keeps a parallel test from restoring them while another still relies on them.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {

class ProtectedLinks {
 public:
  ProtectedLinks() {
    lock_ = ::open("/proc/sys/fs/protected_regular", O_RDONLY | O_CLOEXEC);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return;
    for (const char* name : kNames) {
      std::string path = std::string("/proc/sys/fs/") + name;
      std::string old = ReadFileBytes(path);
      if (old.empty()) return;
      saved_.emplace_back(path, old);
      std::ofstream(path) << "1\n";
      if (ReadFileBytes(path) != "1\n") return;
    }
    active_ = true;
  }
  ~ProtectedLinks() {
    for (const auto& [path, old] : saved_) std::ofstream(path) << old;
    if (lock_ >= 0) ::close(lock_);  // releases the lock
  }
  ProtectedLinks(const ProtectedLinks&) = delete;
  ProtectedLinks& operator=(const ProtectedLinks&) = delete;
  bool active() const { return active_; }

 private:
  static constexpr const char* kNames[] = {"protected_symlinks", "protected_regular",
                                           "protected_fifos"};
  std::vector<std::pair<std::string, std::string>> saved_;
  int lock_ = -1;
  bool active_ = false;
};

}  // namespace orbendale
