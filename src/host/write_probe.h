// Asking the host whether a change would be allowed, without making it. The configuration
// check keeps every change of a run in memory and needs the kernel's answer for each.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_system.h"

namespace orbendale {

class WriteProbe {
 public:
  virtual ~WriteProbe() = default;
  // 0 when the process may open the existing file with the access, else -errno. The kernel
  // judges with the effective user and groups, as it judges an open.
  virtual int MayOpen(const std::string& path, FileAccess access) = 0;
  // 0 when the process may make or remove entries in the directory, else -errno.
  virtual int MayChangeDirectory(const std::string& directory) = 0;
  // 0 when a rename may put another file over the existing one at the path, else -errno.
  // Where the directory alone decides, as on POSIX, there is nothing more to ask.
  virtual int MayReplace(const std::string&) { return 0; }
  // The status a file made now with the requested permission bits would get.
  virtual FileStatus NewFileStatus(std::uint32_t requestedMode) = 0;
};

// The host's own answers.
WriteProbe& HostWriteProbe();

}  // namespace orbendale
