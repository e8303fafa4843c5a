// A DOS name resolved against an in-memory directory tree that the input builds: entries of
// mixed case and colliding DOS forms, entries without a DOS form, files where directories are
// expected, symbolic links (dangling and looping too) and deep current directories. Every
// result is checked part by part: each part has the DOS form of the name's part, the name's
// own spelling wins over other entries, among DOS-form matches the first in byte order wins,
// and "Path not found" comes only when a directory of the path has no entry that matches.
// Where the path goes through a link (all of them root's, so all followed), the walk ends at
// the entry the kernel reaches through it.
//
// Every directory is 0755 and every entry has one owner: no directory is shared (sticky and
// world-writable), so no trust rule for entries of other owners ever takes part here, and
// the checks above hold as they stand.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/dos_name.h"
#include "runtime/files/host_walk.h"
#include "support/virtual_file_system.h"

using orbendale::Check;

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Characters that collide under upper case, a point, refused ones, a blank and a byte above
// 127 (which sorts after every ASCII byte).
constexpr char kEntryChars[] = {'a', 'A', 'b', 'B', '1', '.', '+', ' ', '\x82', 'c', 'C', '~'};
// The same, with separators and a colon, for the names.
constexpr char kNameChars[] = {'a', 'A', 'b', 'B',  '1',  '.', '+', ' ', '\x82',
                               'c', 'C', '~', '\\', '\\', '/', ':', '.'};

std::string Join(const std::string& directory, std::string_view name) {
  return (directory == "/" ? directory : directory + "/") + std::string(name);
}

std::string EntryName(Input& in) {
  std::string name;
  for (int length = 1 + in.Byte() % 14; length > 0; --length) {
    name += kEntryChars[in.Byte() % sizeof kEntryChars];
  }
  return name;
}

bool ByteOrderLess(const std::string& a, const std::string& b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c < 0 || (c == 0 && a.size() < b.size());
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

struct Expected {
  bool pathNotFound = false;
  std::string hostPath;
  bool exists = true;
  bool noDirectory = false;  // a part on the way is no directory: the host's refusal decides
};

// The walk from the root, part by part, as the host shows the tree: the entry spelled as in
// the name, else the first entry in byte order with the part's DOS form, else (for the last
// part only) the name's spelling as a new file. Where a part leads to no directory, the walk
// stops with the host's refusal.
Expected Walk(orbendale::VirtualFileSystem& fs, const orbendale::DosPath& path) {
  Expected result{false, "/", true};
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    const std::string& directory = result.hostPath;
    bool isDirectory = fs.Exists(directory) && !fs.Contents(directory);
    if (!isDirectory) {
      // The walk stops there with the host's refusal (ENOENT or ENOTDIR), as an open would.
      return {true, "", false, true};
    }
    std::vector<std::string> names = fs.Entries(directory);
    if (Contains(names, path.spelled[i])) {
      result.hostPath = Join(directory, path.spelled[i]);
      continue;
    }
    std::optional<std::string> first;
    for (const std::string& name : names) {
      if (orbendale::DosFormOf(name) != path.parts[i]) continue;
      if (!first || ByteOrderLess(name, *first)) first = name;
    }
    if (first) {
      result.hostPath = Join(directory, *first);
      continue;
    }
    if (!last) return {true, "", false};
    result.hostPath = Join(directory, path.spelled[i]);
    result.exists = false;
  }
  return result;
}

// The properties themselves, on a found path: each host part has the DOS form of the name's
// part; the name's spelling was taken whenever it is there; else no earlier entry in byte
// order had the DOS form.
void CheckParts(orbendale::VirtualFileSystem& fs, const orbendale::DosPath& path,
                const orbendale::WalkedEntry& file) {
  std::vector<std::string> hostParts;
  for (std::size_t start = 1; start < file.hostPath.size();) {
    std::size_t end = std::min(file.hostPath.find('/', start), file.hostPath.size());
    hostParts.push_back(file.hostPath.substr(start, end - start));
    start = end + 1;
  }
  Check(hostParts.size() == path.parts.size());
  std::string directory = "/";
  for (std::size_t i = 0; i < hostParts.size(); ++i) {
    const std::string& part = hostParts[i];
    Check(orbendale::DosFormOf(part) == path.parts[i]);
    std::vector<std::string> names = fs.Entries(directory);
    if (Contains(names, path.spelled[i])) Check(part == path.spelled[i]);
    if (part != path.spelled[i]) {
      Check(Contains(names, part));
      for (const std::string& name : names) {
        if (ByteOrderLess(name, part)) Check(orbendale::DosFormOf(name) != path.parts[i]);
      }
    }
    directory = Join(directory, part);
  }
}

// Whether any directory of the path, or its last part, is a symbolic link.
bool CrossesLink(orbendale::VirtualFileSystem& fs, const std::string& hostPath) {
  for (std::size_t end = hostPath.find('/', 1);; end = hostPath.find('/', end + 1)) {
    orbendale::FileStatus status;
    std::string prefix = hostPath.substr(0, end);
    if (!prefix.empty() && fs.PathStatus(prefix, false, &status) == 0 && status.isSymlink) {
      return true;
    }
    if (end == std::string::npos) return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  Input in(data, size);
  VirtualFileSystem fs;
  std::vector<std::string> directories = {"/"};  // links to directories are reached by name
  std::vector<std::string> paths = {"/"};
  for (int count = in.Byte() % 32; count > 0; --count) {
    std::uint8_t how = in.Byte();
    const std::string& parent = directories[(how >> 2) % directories.size()];
    std::string entry = EntryName(in);
    std::string path = Join(parent, entry);
    if (entry == "." || entry == ".." || fs.Exists(path) || fs.Contents(path) ||
        Contains(paths, path))
      continue;
    switch (how & 3) {
      case 0:
      case 1:
        fs.AddDirectory(path);
        directories.push_back(path);
        break;
      case 2:
        fs.AddFile(path, "x");
        break;
      default: {
        // To an entry made so far, to itself (a loop) or nowhere; absolute or relative.
        std::uint8_t to = in.Byte();
        std::string target = to % 5 == 0   ? path
                             : to % 5 == 1 ? "/nowhere"
                             : to % 5 == 2 ? ".."
                                           : paths[to % paths.size()];
        fs.AddSymlink(path, target);
        break;
      }
    }
    paths.push_back(path);
  }
  fs.SetWorkingDirectory(directories[in.Byte() % directories.size()]);

  std::string name;
  while (!in.Empty()) name += kNameChars[in.Byte() % sizeof kNameChars];

  DosPath path;
  try {
    path = NormaliseDosName(name, ReadCurrentDosDirectory(fs));
  } catch (const RunError& error) {
    Check(error.id() == BadFileNameOrNumber || error.id() == BadFileName ||
          error.id() == DeviceUnavailable);
    return 0;
  }
  Expected expected = Walk(fs, path);
  const bool throughLink = CrossesLink(fs, expected.hostPath);
  WalkedEntry file;
  try {
    file = WalkDosPath(fs, path, HostStep::OpenInput);
  } catch (const RunError& error) {
    // Through links the walk meets what the kernel meets: a loop, or a target missing on
    // the way, is the open's refusal.
    bool refused = throughLink || expected.noDirectory;
    Check((error.id() == PathNotFound && expected.pathNotFound) ||
          (refused && (error.id() == PathNotFound || error.id() == FileNotFound)));
    return 0;
  }
  Check(!expected.pathNotFound);
  Check(file.fullName == path.FullName());
  if (!throughLink) {
    Check(file.hostPath == expected.hostPath);
    Check(file.exists == expected.exists);
    if (file.exists) CheckParts(fs, path, file);
    return 0;
  }
  // The walk ends where the links lead: the entry the kernel reaches through them.
  FileStatus reached, walked;
  bool reachable = fs.PathStatus(expected.hostPath, true, &reached) == 0;
  Check(file.exists == reachable);
  if (file.exists) {
    Check(fs.PathStatus(file.hostPath, false, &walked) == 0 && !walked.isSymlink);
    Check(walked.inode == reached.inode);
  } else {
    Check(!fs.Exists(file.hostPath));
  }
  return 0;
}
