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
  // 0 when an open of the existing file with the request would succeed, else -errno: the
  // question the open itself asks. Beyond the permissions, that is the kernel's rule for a
  // creating open of another user's file in a shared directory (fs.protected_regular and
  // protected_fifos), and a FIFO's other end: a FIFO opened without waiting for writing and
  // with no reader is ENXIO. By default the permissions alone.
  virtual int MayOpenExisting(const std::string& path, const OpenRequest& request) {
    return MayOpen(path, request.access);
  }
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
