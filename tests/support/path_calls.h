// Path-based looks at a file system, for setting up and looking at tests. The run, the check
// and the viewer never use them: a path can change between two calls, so everything they
// open is found by the walk (runtime/files/host_walk.h). The in-memory file system answers
// them itself (support/virtual_file_system.h); HostPathCalls() answers them for the host's,
// through its own handle calls.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace orbendale {

class PathCalls {
 public:
  virtual ~PathCalls() = default;
  // The status of the path's entry, its link followed when followLinks.
  virtual int PathStatus(const std::string& path, bool followLinks, FileStatus* status) = 0;
  // The directory's entries, without "." and "..", in the host's order.
  virtual int ReadDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // The text of the link the path names.
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  // The directory held open as the walk holds one: a handle of the file system's own.
  virtual int OpenDirectory(const std::string& path) = 0;
};

// The path calls of HostFileSystem(), its handles.
PathCalls& HostPathCalls();

// The directory held open by the host's file system, found by path (support/posix/,
// support/win32/path_calls.cc): HostPathCalls' one host-specific call.
int OpenHostDirectory(FileSystem& fileSystem, const std::string& path);

}  // namespace orbendale
