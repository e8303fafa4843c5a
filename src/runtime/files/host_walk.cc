#include "runtime/files/host_walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/walk_rules.h"

namespace orbendale {
namespace {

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

// A part still to walk: a part of the DOS name, looked for by its DOS form under the trust
// rule; a host name, of a host path or a link's target, looked for as it is spelled; or the
// end of a link's target, where the link rule is applied to what the target reached.
struct Part {
  enum Kind { Dos, Host, LinkEnd } kind = Host;
  std::string name;     // the host name; a DOS part's spelling; LinkEnd: the link's host path
  std::string dosForm;  // a DOS part's DOS form
  bool follow = true;   // a link here is followed (else it is the entry found)
  std::uint32_t linkOwner = 0;  // LinkEnd: the link's owner
};

Part HostPart(std::string name) { return Part{Part::Host, std::move(name), {}, true, 0}; }

// The directory itself, as the entry "." of itself.
Arrival Itself(Place&& directory) {
  FileStatus status = directory.status;
  return Arrival{std::move(directory), ".", true, status, {}};
}

std::string Join(const std::string& directory, std::string_view name) {
  return (directory.ends_with('/') ? directory : directory + "/") + std::string(name);
}

// The host names of a path, in order: empty parts and "." dropped.
std::vector<std::string> HostNamesOf(const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// One loop over the parts still to walk, from a held directory: a link met on the way puts
// its target's parts in front of the rest, followed by its end, where the link rule is
// applied to what they reached.
class Walker {
 public:
  Walker(FileSystem& fileSystem, HostStep step, WalkRefusalDetail* refusal,
         WalkStop* stop = nullptr)
      : fileSystem_(fileSystem),
        step_(step),
        refusal_(refusal),
        stop_(stop),
        user_(fileSystem.UserId()) {}

  WalkedEntry WalkDos(const DosPath& path) {
    WalkedEntry walked;
    walked.fullName = path.FullName();
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
      parts_.push_back(Part{Part::Dos, path.spelled[i], path.parts[i], true, 0});
    }
    Arrival arrival = WalkParts(DriveRoot(path.drive), &walked.statusError);
    return Finish(std::move(walked), std::move(arrival));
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
    for (std::string& name : HostNamesOf(path)) parts_.push_back(HostPart(std::move(name)));
    if (!parts_.empty()) parts_.back().follow = followLast;
    int ignored = 0;
    return Finish(WalkedEntry{}, WalkParts(std::move(start), &ignored));
  }

 private:
  [[noreturn]] void Refuse(WalkRefusal reason, const std::string& hostPath, std::uint32_t owner,
                           std::uint32_t reachedOwner, bool reachesDirectory) {
    if (refusal_ != nullptr) {
      *refusal_ = WalkRefusalDetail{reason, hostPath, owner, reachedOwner, reachesDirectory, {}};
    }
    RaiseRunError(PathFileAccessError);
  }

  // A part of the DOS name; one missing before the last is where the walk stops.
  Arrival TakeDosPart(Place&& directory, const Part& part, bool last, int* statusError) {
    Arrival at = FindDosPart(std::move(directory), part.dosForm, part.name, last, statusError);
    ++dosParts_;
    if (!at.exists && !last) {
      StopAt(at);
      RaiseRunError(PathNotFound);
    }
    return at;
  }

  // A host name, as spelled; only the last may be missing.
  Arrival TakeHostName(Place&& directory, const std::string& name, bool last) {
    int error = 0;
    Arrival at = OpenEntry(std::move(directory), name, &error);
    if (!at.exists && (!last || error != ENOENT)) RaiseHostRefusal(step_, error);
    return at;
  }

  // Where the walk of the DOS name stopped short, for the check (WalkStop).
  void StopAt(const Arrival& at) {
    if (stop_ != nullptr) *stop_ = WalkStop{dosParts_, Join(at.holder.path, at.name)};
  }

  // Another's link in a shared directory, which is never followed.
  [[noreturn]] void RefuseSharedLink(const Arrival& link) {
    Refuse(WalkRefusal::SharedDirectoryLink, Join(link.holder.path, link.name), link.status.owner,
           link.holder.status.owner, false);
  }

  // Takes the parts from the front until none is left; returns where the last one arrived.
  Arrival WalkParts(Place&& start, int* statusError) {
    Arrival at = Itself(std::move(start));
    while (!parts_.empty()) {
      Part part = std::move(parts_.front());
      parts_.pop_front();
      if (part.kind == Part::LinkEnd) {
        CheckLink(part, at);
        continue;
      }
      // The last part of the path or of a link's target may name an entry not there yet.
      const bool last = parts_.empty() || parts_.front().kind == Part::LinkEnd;
      // A directory of the DOS name that is missing, or no directory, is where the walk stops.
      if (part.kind == Part::Dos && (!at.exists || !at.status.isDirectory)) StopAt(at);
      Place place = EnterDirectory(std::move(at));
      at = part.kind == Part::Dos ? TakeDosPart(std::move(place), part, last, statusError)
                                  : TakeHostName(std::move(place), part.name, last);
      if (at.exists && at.status.isSymlink && part.follow) {
        // Another's link in a shared directory is never followed (a DOS part's refused as
        // FindDosPart looked for it).
        if (part.kind == Part::Host && !Trusts(at.holder, at.status)) RefuseSharedLink(at);
        at = SpliceLink(std::move(at));
      }
    }
    return at;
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

  bool Trusts(const Place& directory, const FileStatus& entry) const {
    return TrustsEntry(directory.status, entry, user_);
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
    int readError = 0;
    if (std::optional<Arrival> found =
            FindByDosForm(arrival, part, spelled, last, statusError, &readError)) {
      return std::move(*found);
    }
    if (arrival.exists) {
      // Another's link in a shared directory is never followed, wherever it stands.
      if (arrival.status.isSymlink) RefuseSharedLink(arrival);
      return arrival;  // only another's entry of that spelling
    }
    // A directory that cannot be listed may hold the file under another spelling.
    if (last && error == ENOENT && readError > 0 && readError != ENOENT && readError != ENOTDIR) {
      *statusError = readError;
    }
    arrival.entry.Close();
    return arrival;
  }

  // The first trusted entry in byte order, other than the spelling tried, whose DOS form is
  // the part; the holder lent by *tried is given back when there is none. An entry of that
  // form the host would not tell about may be the one: then *tried, its statusError set.
  // The listing's refusal, if any, in *readError.
  std::optional<Arrival> FindByDosForm(Arrival& tried, const std::string& part,
                                       const std::string& spelled, bool last, int* statusError,
                                       int* readError) {
    std::vector<std::string> names;
    *readError = -fileSystem_.ReadDirectoryAt(tried.holder.handle.Get(), &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name == spelled || DosFormOf(name) != part) continue;
      int candidateError = 0;
      Arrival candidate = OpenEntry(std::move(tried.holder), name, &candidateError);
      if (candidate.exists && Trusts(candidate.holder, candidate.status)) return candidate;
      tried.holder = std::move(candidate.holder);
      if (candidateError != 0 && candidateError != ENOENT) {
        if (!last) RaiseHostRefusal(step_, candidateError);
        *statusError = candidateError;
        return std::move(tried);
      }
    }
    return std::nullopt;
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

  // The link's target, read from its handle, put in front of the parts still to walk, then
  // its end; returns where the target starts: the link's directory, or a root.
  Arrival SpliceLink(Arrival&& link) {
    if (++links_ > kMaxWalkLinks) RaiseHostRefusal(step_, ELOOP);
    std::string target;
    if (int rc = fileSystem_.ReadLinkAt(link.entry.Get(), &target); rc < 0) {
      RaiseHostRefusal(step_, -rc);
    }
    link.entry.Close();
    Part end{Part::LinkEnd, Join(link.holder.path, link.name), {}, true, link.status.owner};
    Place start = LinkStart(&target, std::move(link.holder));
    if (target.empty()) RaiseHostRefusal(step_, ENOENT);  // as the kernel has it
    parts_.push_front(std::move(end));
    std::vector<std::string> names = HostNamesOf(target);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      parts_.push_front(HostPart(std::move(*name)));
    }
    return Itself(std::move(start));
  }

  // The link rule, where the link's target arrived: into a directory, its owner; to a file
  // or a name not there yet, the owner of the directory holding it.
  void CheckLink(const Part& end, const Arrival& at) {
    const bool toDirectory = at.exists && at.status.isDirectory;
    const std::uint32_t reached = toDirectory ? at.status.owner : at.holder.status.owner;
    if (!IsTrustedLink(end.linkOwner, user_, reached)) {
      Refuse(WalkRefusal::UnsafeLink, end.name, end.linkOwner, reached, toDirectory);
    }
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
  WalkStop* stop_;
  std::uint32_t user_;
  std::deque<Part> parts_;  // still to walk, the next in front
  int links_ = 0;
  std::size_t dosParts_ = 0;  // the DOS name's parts taken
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
  return Walker(fileSystem, step, refusal, stop).WalkDos(path);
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
    // Another's file in a shared directory is never written (ProtectsOthersFiles).
    if (writes && !MayWriteEntry(entry.directoryStatus, entry.status, fileSystem.UserId())) {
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
  return MayWriteInPlace(entry.directoryStatus, opened, user);
}

}  // namespace orbendale
