/*
 * Answers questions about paths with a file system's handle calls. For a link's text, or a status
 * that does not follow links, the path is split, its parent directory opened and the last name
 * looked up from that handle; the other calls open the path itself. A negative result of any step
 * is returned at once, before a HeldHandle is made for it.
 */
#include "support/path_calls.h"

#include <cerrno>

#include "runtime/files/held_handle.h"

namespace orbendale {
namespace {

// "/bbs/CALLS.BBS" is "/bbs/" and "CALLS.BBS"; "C:/BBS" is "C:/" and "BBS".
void SplitLast(const std::string& path, std::string* directory, std::string* name) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
  // The directory keeps its slash, so "/bbs/" gives "/" and "bbs", not an empty directory. A bare
  // "CALLS.BBS" is looked up in ".".
  const std::size_t slash = trimmed.rfind('/');
  *directory = slash == std::string::npos ? "." : trimmed.substr(0, slash + 1);
  *name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

class HostPaths final : public PathCalls {
 public:
  explicit HostPaths(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  int PathStatus(const std::string& path, bool followLinks, FileStatus* status) override {
    if (followLinks) {
      // Non-blocking, since on POSIX a plain open of a FIFO for reading waits for a writer.
      int file = fileSystem_.Open(path, OpenRequest{.nonBlocking = true});
      if (file < 0) return file;
      HeldHandle held(fileSystem_, file);
      return fileSystem_.Status(file, status);
    }
    std::string name;
    int directory = OpenParent(path, &name);
    if (directory < 0) return directory;
    HeldHandle held(fileSystem_, directory);
    return fileSystem_.StatusAt(directory, name, status);
  }

  int ReadDirectory(const std::string& path, std::vector<std::string>* names) override {
    int directory = OpenDirectory(path);
    if (directory < 0) return directory;
    HeldHandle held(fileSystem_, directory);
    return fileSystem_.ReadDirectoryAt(directory, names);
  }

  int ReadLink(const std::string& path, std::string* target) override {
    std::string name;
    int directory = OpenParent(path, &name);
    if (directory < 0) return directory;
    HeldHandle held(fileSystem_, directory);
    FileStatus status;
    // The entry itself is opened, not what it points to; the status is required by the call and
    // not used.
    int link = fileSystem_.OpenEntryAt(directory, name, &status);
    if (link < 0) return link;
    HeldHandle heldLink(fileSystem_, link);
    return fileSystem_.ReadLinkAt(link, target);
  }

  int OpenDirectory(const std::string& path) override {
    return OpenHostDirectory(fileSystem_, path);
  }

 private:
  int OpenParent(const std::string& path, std::string* name) {
    std::string directory;
    SplitLast(path, &directory, name);
    return OpenDirectory(directory);
  }

  FileSystem& fileSystem_;
};

}  // namespace

PathCalls& HostPathCalls() {
  static HostPaths calls(HostFileSystem());
  return calls;
}

}  // namespace orbendale
