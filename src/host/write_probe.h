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
  // protected_fifos). By default the permissions alone.
  virtual int MayOpenExisting(const std::string& path, const OpenRequest& request) {
    return MayOpen(path, request.access);
  }
  // 0 when the process may make or remove entries in the directory, else -errno.
  virtual int MayChangeDirectory(const std::string& directory) = 0;
  // 0 when a rename may put another file over the existing one at the path, else -errno.
  // Where the directory alone decides, as on POSIX, there is nothing more to ask.
  virtual int MayReplace(const std::string&) { return 0; }

  // The same questions of an entry of a directory held open, a link there never followed:
  // directory is the host's handle of it, directoryPath its host path ("/bbs/", for a host
  // that can only ask by path, and for messages). By default asked by the path. No question
  // opens a FIFO for writing: a FIFO's reader is for the caller to assume.
  virtual int MayOpenAt(int directory, const std::string& directoryPath, const std::string& name,
                        const OpenRequest& request) {
    (void)directory;
    return MayOpenExisting(directoryPath + name, request);
  }
  virtual int MayChangeDirectoryAt(int directory, const std::string& directoryPath) {
    (void)directory;
    const bool root = directoryPath.size() <= 1 || directoryPath.ends_with(":/");
    return MayChangeDirectory(root || !directoryPath.ends_with('/')
                                  ? directoryPath
                                  : directoryPath.substr(0, directoryPath.size() - 1));
  }
  virtual int MayReplaceAt(int directory, const std::string& directoryPath,
                           const std::string& name) {
    (void)directory;
    return MayReplace(directoryPath + name);
  }
  // The status a file made now with the requested permission bits would get.
  virtual FileStatus NewFileStatus(std::uint32_t requestedMode) = 0;
};

// The host's own answers.
WriteProbe& HostWriteProbe();

}  // namespace orbendale
