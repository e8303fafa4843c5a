#include "runtime/files/host_walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kSharedBits = 01002;  // sticky, writable by others

// A directory the walk holds, with what it saw of it and its host path ("/bbs/").
struct Place {
  HeldHandle handle;
  FileStatus status;
  std::string path;
  bool root = false;  // a root, whose path keeps its slash
};

// Where a step of the walk arrived: an entry of a held directory, or (name ".") the
// directory itself. A missing entry is where a file of that name would be made.
struct Arrival {
  Place holder;
  std::string name;
  bool exists = false;
  FileStatus status;
  HeldHandle entry;  // the entry's own handle; for a directory, held for listing
};

// The directory itself, as the entry "." of itself.
Arrival Itself(Place&& directory) {
  FileStatus status = directory.status;
  return Arrival{std::move(directory), ".", true, status, {}};
}

std::string Join(const std::string& directory, std::string_view name) {
  return (directory.ends_with('/') ? directory : directory + "/") + std::string(name);
}

class Walker {
 public:
  Walker(FileSystem& fileSystem, HostStep step, WalkRefusalDetail* refusal)
      : fileSystem_(fileSystem), step_(step), refusal_(refusal), user_(fileSystem.UserId()) {}

  WalkedEntry Walk(const DosPath& path, WalkStop* stop) {
    WalkedEntry walked;
    walked.fullName = path.FullName();
    Place place = DriveRoot(path.drive);
    // A directory of the path that is missing, or no directory, is where the walk stops.
    auto stopAt = [&](std::size_t parts, const Arrival& arrival) {
      if (stop != nullptr) *stop = WalkStop{parts, Join(arrival.holder.path, arrival.name)};
    };
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
      const bool last = i + 1 == path.parts.size();
      Arrival arrival =
          FindDosPart(std::move(place), path.parts[i], path.spelled[i], last, &walked.statusError);
      if (!arrival.exists && !last) {
        stopAt(i + 1, arrival);
        RaiseRunError(PathNotFound);
      }
      if (arrival.exists && arrival.status.isSymlink) arrival = FollowLink(std::move(arrival));
      if (last) return Finish(std::move(walked), std::move(arrival));
      if (!arrival.exists || !arrival.status.isDirectory) stopAt(i + 1, arrival);
      place = EnterDirectory(std::move(arrival));
    }
    // The drive's root itself.
    return Finish(std::move(walked), Itself(std::move(place)));
  }

  // A host path by host names, as a command line names a file: absolute from the host's
  // root (or a drive's, "D:/..."), else from the working directory; every link on the way
  // under the link rule, the last part's too unless it is to be left as it is.
  WalkedEntry WalkHost(std::string path, bool followLast) {
    if (path.empty()) RaiseHostRefusal(step_, ENOENT);  // as the kernel has it
    Place start = LinkStart(&path, Place{});
    if (!start.handle) {
      // Relative: from the working directory, by its absolute path, as the run takes it.
      std::string directory;
      if (int rc = fileSystem_.WorkingDirectory(&directory); rc < 0) RaiseHostRefusal(step_, -rc);
      path = Join(directory, path);
      start = LinkStart(&path, Place{});
      if (!start.handle) RaiseHostRefusal(step_, ENOENT);
    }
    return Finish(WalkedEntry{}, WalkNames(std::move(start), path, followLast));
  }

 private:
  [[noreturn]] void Refuse(WalkRefusal reason, const std::string& hostPath, std::uint32_t owner,
                           std::uint32_t reachedOwner, bool reachesDirectory) {
    if (refusal_ != nullptr) {
      *refusal_ = WalkRefusalDetail{reason, hostPath, owner, reachedOwner, reachesDirectory, {}};
    }
    RaiseRunError(PathFileAccessError);
  }

  Place Hold(int handle, std::string path) {
    Place place{HeldHandle(fileSystem_, handle), {}, std::move(path), true};
    if (handle < 0) RaiseHostRefusal(step_, -handle);
    if (int rc = fileSystem_.Status(place.handle.Get(), &place.status); rc < 0) {
      RaiseHostRefusal(step_, -rc);
    }
    return place;
  }

  Place DriveRoot(char drive) {
    std::string root = fileSystem_.DriveRoot(drive);
    if (root.empty()) RaiseRunError(DeviceUnavailable);
    return Hold(fileSystem_.OpenDriveRoot(drive), root);
  }

  // The host's root, where a link's absolute target starts: drive C:'s root on a host
  // without drives of its own.
  Place HostRoot() { return Hold(fileSystem_.OpenDriveRoot('C'), "/"); }

  // In a shared directory (sticky and writable by others, like /tmp) only the entries of the
  // running user and of the directory's owner are trusted; elsewhere every entry is.
  bool Trusts(const Place& directory, const FileStatus& entry) const {
    bool shared =
        directory.status.isDirectory && (directory.status.mode & kSharedBits) == kSharedBits;
    return !shared || entry.owner == user_ || entry.owner == directory.status.owner;
  }

  // Opens the entry itself in the held directory; the refusal (-errno) in *error.
  Arrival OpenEntry(Place&& holder, const std::string& name, int* error) {
    Arrival arrival{std::move(holder), name, false, {}, {}};
    int handle = fileSystem_.OpenEntryAt(arrival.holder.handle.Get(), name, &arrival.status);
    *error = handle < 0 ? -handle : 0;
    arrival.entry = HeldHandle(fileSystem_, handle);
    arrival.exists = handle >= 0;
    return arrival;
  }

  // The DOS part in the held directory: the entry spelled as in the name when there is one
  // and it is trusted, else the first trusted entry in byte order whose DOS form is the
  // part, else another's entry of that very spelling (never a link). A missing part keeps
  // the name's spelling; a last part the host refused to tell about sets statusError.
  Arrival FindDosPart(Place&& directory, const std::string& part, const std::string& spelled,
                      bool last, int* statusError) {
    int error = 0;
    Arrival arrival = OpenEntry(std::move(directory), spelled, &error);
    if (arrival.exists && Trusts(arrival.holder, arrival.status)) {
      // The entry as the directory lists it: the host may reach it under another spelling.
      std::string listed;
      if (fileSystem_.EntryNameAt(arrival.holder.handle.Get(), spelled, &listed) == 0) {
        arrival.name = std::move(listed);
      }
      return arrival;
    }
    if (error != 0 && error != ENOENT) {
      // The host would not tell: the entry may be there under that spelling.
      if (!last) RaiseHostRefusal(step_, error);
      *statusError = error;
      return arrival;
    }
    std::vector<std::string> names;
    int readError = -fileSystem_.ReadDirectoryAt(arrival.holder.handle.Get(), &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name == spelled || DosFormOf(name) != part) continue;
      int candidateError = 0;
      Arrival candidate = OpenEntry(std::move(arrival.holder), name, &candidateError);
      if (candidate.exists && Trusts(candidate.holder, candidate.status)) return candidate;
      arrival.holder = std::move(candidate.holder);
      // The host would not tell about an entry of the part's DOS form: it may be the one.
      if (candidateError != 0 && candidateError != ENOENT) {
        if (!last) RaiseHostRefusal(step_, candidateError);
        *statusError = candidateError;
        return arrival;
      }
    }
    if (arrival.exists) {
      // Another's link in a shared directory is never followed, wherever it stands.
      if (arrival.status.isSymlink) {
        Refuse(WalkRefusal::SharedDirectoryLink, Join(arrival.holder.path, spelled),
               arrival.status.owner, arrival.holder.status.owner, false);
      }
      return arrival;  // only another's entry of that spelling
    }
    // A directory that cannot be listed may hold the file under another spelling.
    if (last && error == ENOENT && readError > 0 && readError != ENOENT && readError != ENOTDIR) {
      *statusError = readError;
    }
    arrival.entry.Close();
    return arrival;
  }

  // Where a link's target is walked from: on a host with drives of its own, a drive's root
  // for "D:/..." (Windows' links and junctions name their drive); the host's root for
  // "/..."; else the link's directory.
  Place LinkStart(std::string* target, Place&& linkDirectory) {
    if (target->size() >= 3 && (*target)[1] == ':' && (*target)[2] == '/') {
      const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>((*target)[0])));
      const std::string root = drive >= 'A' && drive <= 'Z' ? fileSystem_.DriveRoot(drive) : "";
      if (root.size() > 1) {
        *target = target->substr(3);
        return DriveRoot(drive);
      }
    }
    return target->starts_with('/') ? HostRoot() : std::move(linkDirectory);
  }

  // The link's target walked by host names from where the link stands, and the link rule
  // applied to where it arrives.
  Arrival FollowLink(Arrival&& link) {
    if (++links_ > kMaxWalkLinks) RaiseHostRefusal(step_, ELOOP);
    std::string target;
    if (int rc = fileSystem_.ReadLinkAt(link.entry.Get(), &target); rc < 0) {
      RaiseHostRefusal(step_, -rc);
    }
    const std::string linkPath = Join(link.holder.path, link.name);
    const std::uint32_t linkOwner = link.status.owner;
    link.entry.Close();
    Place place = LinkStart(&target, std::move(link.holder));
    if (target.empty()) RaiseHostRefusal(step_, ENOENT);  // as the kernel has it
    Arrival arrival = WalkNames(std::move(place), target, true);
    // Into a directory: its owner; to a file or a name not there yet: the directory's.
    const bool toDirectory = arrival.exists && arrival.status.isDirectory;
    const std::uint32_t reached = toDirectory ? arrival.status.owner : arrival.holder.status.owner;
    if (linkOwner != 0 && linkOwner != user_ && linkOwner != reached) {
      Refuse(WalkRefusal::UnsafeLink, linkPath, linkOwner, reached, toDirectory);
    }
    return arrival;
  }

  // The host names of the path, one part after another from the held directory; a link at
  // the last part is followed only when followLast.
  Arrival WalkNames(Place&& place, const std::string& path, bool followLast) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t end = std::min(path.find('/', start), path.size());
      std::string part = path.substr(start, end - start);
      if (!part.empty() && part != ".") parts.push_back(std::move(part));
      start = end + 1;
    }
    Arrival arrival;
    if (parts.empty()) arrival = Itself(std::move(place));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      int error = 0;
      arrival = OpenEntry(std::move(place), parts[i], &error);
      if (!arrival.exists && (!last || error != ENOENT)) RaiseHostRefusal(step_, error);
      if (arrival.exists && arrival.status.isSymlink && (!last || followLast)) {
        // Another's link in a shared directory is never followed, here either.
        if (!Trusts(arrival.holder, arrival.status)) {
          Refuse(WalkRefusal::SharedDirectoryLink, Join(arrival.holder.path, arrival.name),
                 arrival.status.owner, arrival.holder.status.owner, false);
        }
        arrival = FollowLink(std::move(arrival));
      }
      if (!last) place = EnterDirectory(std::move(arrival));
    }
    return arrival;
  }

  // The directory arrived at, held from here on.
  Place EnterDirectory(Arrival&& arrival) {
    if (!arrival.exists) RaiseHostRefusal(step_, ENOENT);
    if (arrival.name == ".") return std::move(arrival.holder);
    if (!arrival.status.isDirectory) RaiseHostRefusal(step_, ENOTDIR);
    std::string path = arrival.name == ".." ? ParentPath(arrival.holder.path)
                                            : Join(arrival.holder.path, arrival.name) + "/";
    const bool root = path == "/";
    return Place{std::move(arrival.entry), arrival.status, std::move(path), root};
  }

  WalkedEntry Finish(WalkedEntry walked, Arrival&& arrival) {
    if (arrival.exists && arrival.status.isDirectory && arrival.name != ".") {
      // A directory is its own entry: "." of itself.
      arrival = Itself(EnterDirectory(std::move(arrival)));
    }
    const std::string& directory = arrival.holder.path;
    walked.hostPath = arrival.name != "."   ? directory + arrival.name
                      : arrival.holder.root ? directory
                                            : directory.substr(0, directory.size() - 1);
    walked.directory = std::move(arrival.holder.handle);
    walked.directoryStatus = arrival.holder.status;
    walked.directoryPath = std::move(arrival.holder.path);
    walked.name = std::move(arrival.name);
    walked.exists = arrival.exists;
    if (walked.exists) walked.status = arrival.status;
    return walked;
  }

  FileSystem& fileSystem_;
  HostStep step_;
  WalkRefusalDetail* refusal_;
  std::uint32_t user_;
  int links_ = 0;
};

}  // namespace

std::string ParentPath(const std::string& path) {
  std::string trimmed =
      path.size() > 1 && path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? path : trimmed.substr(0, slash + 1);
}

WalkedEntry WalkDosPath(FileSystem& fileSystem, const DosPath& path, HostStep step,
                        WalkRefusalDetail* refusal, WalkStop* stop) {
  return Walker(fileSystem, step, refusal).Walk(path, stop);
}

WalkedEntry WalkHostPath(FileSystem& fileSystem, const std::string& hostPath, HostStep step,
                         bool followLast, WalkRefusalDetail* refusal) {
  return Walker(fileSystem, step, refusal).WalkHost(hostPath, followLast);
}

int OpenWalked(FileSystem& fileSystem, const WalkedEntry& entry, OpenRequest request,
               HeldHandle* file, FileStatus* opened, WalkRefusalDetail* refusal) {
  request.nonBlocking = true;
  const bool writes = request.access != FileAccess::Read;
  if (entry.exists) {
    request.create = false;
    // Another's file in a shared directory is never written, as the kernel's
    // protected_regular and protected_fifos refuse it, whatever they are set to.
    const std::uint32_t sharedBits = entry.directoryStatus.mode & 01022;
    if (writes && (sharedBits == 01002 || sharedBits == 01020 || sharedBits == 01022) &&
        entry.status.owner != fileSystem.UserId() &&
        entry.status.owner != entry.directoryStatus.owner) {
      return -EACCES;
    }
  } else if (request.create) {
    request.exclusive = true;
  }
  auto mismatch = [&](std::uint32_t owner) {
    if (refusal != nullptr) {
      *refusal = WalkRefusalDetail{
          WalkRefusal::Mismatch, entry.HostPath(), owner, entry.status.owner, false, {}};
    }
    RaiseRunError(PathFileAccessError);
  };
  int handle = fileSystem.OpenAt(entry.directory.Get(), entry.name, request);
  // A link, or (creating) any entry, where the walk saw none: put there meanwhile.
  if ((handle == -ELOOP && entry.exists) || (handle == -EEXIST && !entry.exists)) mismatch(0);
  if (handle < 0) return handle;
  HeldHandle held(fileSystem, handle);
  FileStatus status;
  if (int rc = fileSystem.Status(held.Get(), &status); rc < 0) return rc;
  // Opened, not created: it must be the very entry the walk decided on.
  if (!request.create && (!entry.exists || !SameFile(status, entry.status))) mismatch(status.owner);
  *file = std::move(held);
  *opened = status;
  return 0;
}

bool MayWriteInPlace(const WalkedEntry& entry, const FileStatus& opened, std::uint32_t user) {
  const std::uint32_t owner = entry.directoryStatus.owner;
  return owner == 0 || owner == user || opened.owner == owner;
}

}  // namespace orbendale
