/*
 * Answers file system calls from an in-memory tree: nodes_ holds files, directories, symbolic
 * links and devices by index, and a directory's entries pair names with those indexes. A test
 * builds the tree with the set-up methods, runs code against the file calls, then looks at the
 * result through the const queries. A path becomes a node through Lookup, while Absolute gives the
 * name under which the call is recorded; a handle number leads through handles_ to its node. The
 * file calls ask FaultFor whether to fail, and report failure as a negated errno value. Removing a
 * name leaves its node in place, so handles already open on it go on working.
 */
#include "support/virtual_file_system.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace orbendale {
namespace {

// Index of the root directory in nodes_. The constructor makes two nodes, so index 0 exists but no
// name is linked to it.
constexpr int kRoot = 1;
// Links followed in one whole walk, not per part: the 41st gives ELOOP, which is what ends a walk
// through a link to itself.
constexpr int kMaxLinkFollows = 40;
// Taken off the mode of files made through the file calls, so 0666 becomes 0644. The set-up
// methods don't apply it: a test gets the mode it asks for.
constexpr std::uint32_t kUmask = 022;
// All nodes report this one device, so the inode number alone tells two of them apart.
constexpr std::uint64_t kDevice = 0x801;

// Cuts a path at its slashes and drops empty parts: "/a//b/" gives "a" and "b". It is a deque
// because Lookup takes parts off the front and puts a link's target back there.
std::deque<std::string> SplitPath(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  // After the last part, start is one past the size, which ends the loop. With a trailing slash
  // start equals the size, and the extra round adds nothing.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// An access that is neither plain Read nor plain Write passes both of these checks.
bool CanWrite(FileAccess access) { return access != FileAccess::Read; }
bool CanRead(FileAccess access) { return access != FileAccess::Write; }

}  // namespace

VirtualFileSystem::VirtualFileSystem() {
  nodes_.resize(2);
  nodes_[kRoot].kind = Kind::Directory;
  nodes_[kRoot].mode = 0755;
}

// Setting up.

int VirtualFileSystem::MakeNode(Kind kind, std::uint32_t mode) {
  Node node;
  node.kind = kind;
  // Only the permission and set-id bits are kept; what sort of node it is stands in kind.
  node.mode = mode & 07777;
  nodes_.push_back(std::move(node));
  // Callers keep the index, which stays good when nodes_ grows, where a reference might not.
  return static_cast<int>(nodes_.size() - 1);
}

// An existing name is pointed at the new node in place, which is how a rename replaces its target.
// A new name goes to the end, so listings come in the order of adding.
void VirtualFileSystem::Link(int directory, const std::string& name, int node) {
  auto& entries = nodes_[directory].entries;
  for (auto& entry : entries) {
    if (entry.first == name) {
      entry.second = node;
      return;
    }
  }
  entries.emplace_back(name, node);
}

// Takes away the name only. The node and its bytes stay for open handles and for other names of
// the same file.
void VirtualFileSystem::Unlink(int directory, const std::string& name) {
  std::erase_if(nodes_[directory].entries, [&](const auto& entry) { return entry.first == name; });
}

// Walks down from the root and makes each missing directory with mode 0755. Links are not followed
// here: a link or a file along the way throws.
int VirtualFileSystem::EnsureDirectory(std::string_view path) {
  int current = kRoot;
  for (const std::string& part : SplitPath(Absolute(path))) {
    auto& entries = nodes_[current].entries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.first == part; });
    if (it != entries.end()) {
      current = it->second;
      if (nodes_[current].kind != Kind::Directory) throw std::logic_error("not a directory");
      continue;
    }
    int made = MakeNode(Kind::Directory, 0755);
    Link(current, part, made);
    current = made;
  }
  return current;
}

// The mode goes to the last directory only, also when it existed before; parents made on the way
// keep 0755.
void VirtualFileSystem::AddDirectory(std::string_view path, std::uint32_t mode) {
  nodes_[EnsureDirectory(path)].mode = mode;
}

void VirtualFileSystem::AddFile(std::string_view path, std::string_view bytes, std::uint32_t mode) {
  std::string absolute = Absolute(path);
  std::size_t slash = absolute.rfind('/');
  int directory = EnsureDirectory(absolute.substr(0, slash));
  std::string name = absolute.substr(slash + 1);
  // The final link is followed, so adding on a link's path rewrites the file it points to. If the
  // link leads nowhere, the new file takes the link's own place.
  Walk walk = Lookup(absolute, true);
  // A node that is found keeps its kind: adding a file over a device fills the device.
  int node = walk.error == 0 ? walk.node : MakeNode(Kind::File, mode);
  nodes_[node].bytes = std::string(bytes);
  nodes_[node].mode = mode;
  if (walk.error != 0) Link(directory, name, node);
}

void VirtualFileSystem::AddSymlink(std::string_view path, std::string_view target) {
  std::string absolute = Absolute(path);
  std::size_t slash = absolute.rfind('/');
  int directory = EnsureDirectory(absolute.substr(0, slash));
  int node = MakeNode(Kind::Symlink, 0777);
  // The target is stored as given and resolved anew by each walk, so it may be relative or name
  // something not yet there.
  nodes_[node].bytes = std::string(target);
  Link(directory, absolute.substr(slash + 1), node);
}

void VirtualFileSystem::AddDevice(std::string_view path) {
  std::string absolute = Absolute(path);
  std::size_t slash = absolute.rfind('/');
  int directory = EnsureDirectory(absolute.substr(0, slash));
  Link(directory, absolute.substr(slash + 1), MakeNode(Kind::Device, 0666));
}

void VirtualFileSystem::AddHardLink(std::string_view existing, std::string_view path) {
  // The final link is not followed, so a symbolic link can itself get a second name. Both names
  // lead to one node and share its bytes, mode and inode number.
  Walk from = Lookup(existing, false);
  if (from.error != 0) throw std::logic_error("no such file to link");
  std::string absolute = Absolute(path);
  std::size_t slash = absolute.rfind('/');
  Link(EnsureDirectory(absolute.substr(0, slash)), absolute.substr(slash + 1), from.node);
}

void VirtualFileSystem::SetWorkingDirectory(std::string_view path) {
  // A relative path is taken from the old working directory. Nothing checks that the new one
  // exists.
  workingDirectory_ = Absolute(path);
}

void VirtualFileSystem::HoldLock(std::string_view path) {
  Walk walk = Lookup(path, true);
  if (walk.error != 0) throw std::logic_error("no such file to lock");
  // Stands for a lock held by someone outside: it conflicts with every handle, and closing handles
  // does not release it. Locks taken through HoldWriteLock are kept apart, in lockDescription.
  nodes_[walk.node].locked = true;
}

void VirtualFileSystem::SetOwner(std::string_view path, std::uint32_t owner, std::uint32_t group) {
  // Without following a final link, so a link can have another owner than its target.
  Walk walk = Lookup(path, false);
  if (walk.error != 0) throw std::logic_error("no such entry to own");
  nodes_[walk.node].owner = owner;
  nodes_[walk.node].group = group;
}

// With a non-zero error, AclWriters fails with that error and the writers stored here are not
// handed out.
void VirtualFileSystem::SetAcl(std::string_view path, std::vector<AclWriter> writers, int error) {
  Walk walk = Lookup(path, false);
  if (walk.error != 0) throw std::logic_error("no such entry for an access list");
  nodes_[walk.node].acl = std::move(writers);
  nodes_[walk.node].aclError = error;
}

int VirtualFileSystem::AclWriters(int handle, std::vector<AclWriter>* writers) {
  // FindHandle rather than FindOpenFile, so a handle from OpenEntryAt that stands only for an
  // entry can be asked too. This call does not go through FaultFor and takes no call number.
  Handle* h = FindHandle(handle);
  if (h == nullptr) return -EBADF;
  const Node& node = nodes_[h->node];
  if (node.aclError != 0) return -node.aclError;
  *writers = node.acl;
  return 0;
}

int VirtualFileSystem::GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) {
  // An unknown group is not an error: it has no members.
  auto it = groups_.find(group);
  *users = it == groups_.end() ? std::vector<std::uint32_t>{} : it->second;
  return 0;
}

int VirtualFileSystem::BecomeUser(std::uint32_t user, std::uint32_t group) {
  // Refused unless the test has allowed the change. Afterwards new files belong to the user, and
  // SetModeAndOwner applies its ownership check unless the user is 0.
  if (!userChange_) return -EPERM;
  userId_ = user;
  overrides_ = false;
  became_ = std::make_pair(user, group);
  return 0;
}

// Both names are looked up before either is changed, since the second Link needs the node the
// first one overwrites. Handles keep their nodes, so a test can change what a path means while a
// file behind it is open.
void VirtualFileSystem::SwapEntries(std::string_view first, std::string_view second) {
  Walk a = Lookup(first, false);
  Walk b = Lookup(second, false);
  if (a.error != 0 || b.error != 0) throw std::logic_error("no such entry to swap");
  Link(a.parent, a.name, b.node);
  Link(b.parent, b.name, a.node);
}

void VirtualFileSystem::RemoveEntry(std::string_view path) {
  Walk walk = Lookup(path, false);
  // A missing path is passed over in silence, unlike in the other set-up methods. Removing a
  // directory puts everything below it out of reach by path.
  if (walk.error == 0) Unlink(walk.parent, walk.name);
}

void VirtualFileSystem::SetMode(std::string_view path, std::uint32_t mode) {
  Walk walk = Lookup(path, false);
  if (walk.error != 0) throw std::logic_error("no such entry");
  nodes_[walk.node].mode = mode & 07777;
}

// The number counts calls of every kind from 0, as FaultFor sees them: FailCall(2, error, false)
// fails the third call alone, and with true the fourth and later ones as well. A negative number
// turns this off.
void VirtualFileSystem::FailCall(int call, int error, bool everyLater) {
  failCall_ = call;
  failError_ = error;
  failEveryLater_ = everyLater;
}

void VirtualFileSystem::Inject(Fault fault) {
  // FaultFor compares absolute paths, so a relative one would not match. An empty path must stay
  // empty, as it means any path; Absolute would turn it into the working directory.
  if (!fault.path.empty()) fault.path = Absolute(fault.path);
  faults_.push_back(std::move(fault));
}

// Looking at the result.

bool VirtualFileSystem::Exists(std::string_view path) const {
  // A link that leads nowhere counts as not existing.
  return Lookup(path, true).error == 0;
}

std::optional<std::string> VirtualFileSystem::Contents(std::string_view path) const {
  Walk walk = Lookup(path, true);
  if (walk.error != 0) return std::nullopt;
  Kind kind = nodes_[walk.node].kind;
  // An empty file gives an empty string, while a missing path or a directory gives no value. For a
  // device the result is all that was written to it.
  if (kind != Kind::File && kind != Kind::Device) return std::nullopt;
  return nodes_[walk.node].bytes;
}

// Lists all levels, each directory just before what lies below it. Links are listed but not
// entered, so a link back to a parent cannot make this run on.
std::vector<std::string> VirtualFileSystem::List(std::string_view directory) const {
  std::vector<std::string> paths;
  Walk walk = Lookup(directory, true);
  if (walk.error != 0 || nodes_[walk.node].kind != Kind::Directory) return paths;
  std::string prefix = Absolute(directory);
  // Otherwise the entries of the root would start with two slashes.
  if (prefix == "/") prefix.clear();
  for (const auto& [name, node] : nodes_[walk.node].entries) {
    paths.push_back(prefix + "/" + name);
    if (nodes_[node].kind == Kind::Directory) {
      for (std::string& below : List(prefix + "/" + name)) paths.push_back(std::move(below));
    }
  }
  return paths;
}

// Searches the tree from the root for a name that leads to the node. With several hard links it
// gives the first one met; a node without a name gives an empty string.
std::string VirtualFileSystem::PathOf(int node) const {
  if (node == kRoot) return "/";
  std::vector<std::pair<int, std::string>> pending{{kRoot, ""}};
  while (!pending.empty()) {
    auto [directory, path] = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : nodes_[directory].entries) {
      if (child == node) return path + "/" + name;
      if (nodes_[child].kind == Kind::Directory) pending.emplace_back(child, path + "/" + name);
    }
  }
  return "";
}

std::vector<std::string> VirtualFileSystem::Entries(std::string_view path) const {
  std::vector<std::string> names;
  Walk walk = Lookup(path, true);
  if (walk.error != 0 || nodes_[walk.node].kind != Kind::Directory) return names;
  for (const auto& entry : nodes_[walk.node].entries) names.push_back(entry.first);
  return names;
}

int VirtualFileSystem::OpenCount(std::string_view path) const {
  Walk walk = Lookup(path, true);
  // Counts the opens made through Open and OpenAt since the start; closing does not lower it.
  return walk.error == 0 ? nodes_[walk.node].opens : 0;
}

bool VirtualFileSystem::HoldsWriteLock(std::string_view path) const {
  Walk walk = Lookup(path, true);
  // Sees only locks taken through HoldWriteLock, not one set up by HoldLock.
  return walk.error == 0 && nodes_[walk.node].lockDescription != 0;
}

int VirtualFileSystem::Calls(FsOp op) const {
  auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

// Paths.

std::string VirtualFileSystem::Absolute(std::string_view path) const {
  // Works on the text alone, without looking at the tree. For "/a/link/../b" the result is "/a/b",
  // even where Lookup, which follows the link first, ends up elsewhere. It therefore serves for
  // names in faults and handles, not for finding nodes.
  std::string joined =
      path.starts_with('/') ? std::string(path) : workingDirectory_ + "/" + std::string(path);
  std::vector<std::string> kept;
  for (std::string& part : SplitPath(joined)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." at the root stays at the root.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string absolute;
  for (const std::string& part : kept) absolute += "/" + part;
  return absolute.empty() ? "/" : absolute;
}

// Finds the node of a path part by part. On success the result also holds the parent directory and
// the name. If just the last part is missing, it gives ENOENT with both of these, which is what
// OpenWalk needs to create the file.
VirtualFileSystem::Walk VirtualFileSystem::Lookup(std::string_view path, bool followFinal) const {
  std::string start =
      path.starts_with('/') ? std::string(path) : workingDirectory_ + "/" + std::string(path);
  std::deque<std::string> parts = SplitPath(start);
  // The directories passed so far, root first. After a link it holds the real directories, so that
  // ".." leads to the parent of the link's target.
  std::vector<int> stack{kRoot};
  int follows = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    // Judged after the part is taken off; once a link's target is put in, the last part of the
    // whole remaining path counts.
    bool last = parts.empty();
    const Node& directory = nodes_[stack.back()];
    if (directory.kind != Kind::Directory) return {ENOTDIR};
    if (part == "." || part == "..") {
      if (part == ".." && stack.size() > 1) stack.pop_back();
      continue;
    }
    auto it = std::find_if(directory.entries.begin(), directory.entries.end(),
                           [&](const auto& entry) { return entry.first == part; });
    if (it == directory.entries.end()) {
      // "/a/new" with "/a" present can be created; "/no/new" cannot, and carries no parent.
      return last ? Walk{ENOENT, -1, stack.back(), part} : Walk{ENOENT};
    }
    const Node& child = nodes_[it->second];
    if (child.kind == Kind::Symlink && (!last || followFinal)) {
      if (++follows > kMaxLinkFollows) return {ELOOP};
      // A relative target starts from the directory that holds the link, which is still on top of
      // the stack because the link itself is not pushed.
      if (child.bytes.starts_with('/')) stack.assign(1, kRoot);
      std::deque<std::string> target = SplitPath(child.bytes);
      // The target goes before the parts still to come. With "/a/l" pointing to "../b", "/a/l/f"
      // goes on from "/a" with "..", "b", "f" and reaches "/b/f".
      parts.insert(parts.begin(), target.begin(), target.end());
      continue;
    }
    if (last) return {0, it->second, stack.back(), part};
    stack.push_back(it->second);
  }
  // The path ends in a directory: the root, or a last part "." or "..".
  if (nodes_[stack.back()].kind != Kind::Directory) return {ENOTDIR};
  // The root is its own parent. The name is left empty, since the path's last part is not an
  // entry's name.
  int parent = stack.size() > 1 ? stack[stack.size() - 2] : kRoot;
  return {0, stack.back(), parent, ""};
}

int VirtualFileSystem::FaultFor(FsOp op, const std::string& path, std::int64_t* acceptBytes,
                                const std::string& otherPath) {
  // Decides the fate of one call in a fixed order: count it, run the test's hook, look at
  // FailCall, then at the injected faults in the order they were added. Zero lets the call go on.
  ++calls_[op];
  int call = allCalls_++;
  // The hook may change the tree. Path calls look up their node only after FaultFor, so they
  // already see the change.
  if (beforeEachCall_) beforeEachCall_(call, op, path);
  if (failCall_ >= 0 && (call == failCall_ || (failEveryLater_ && call > failCall_))) {
    return failError_;
  }
  for (Fault& fault : faults_) {
    // A count of 0 is used up, and a negative one never runs out.
    if (fault.op != op || fault.count == 0) continue;
    // A rename gives two paths, and a fault on either one matches.
    if (!fault.path.empty() && fault.path != path && fault.path != otherPath) continue;
    // With skip 1 and count 2, the first matching call passes, the second and third fail, and the
    // fourth passes. While a fault is skipping, later faults still get their turn.
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    if (fault.count > 0) --fault.count;
    // A fault may cut a write short instead of failing it. A caller that passes no acceptBytes
    // gets the fault's error.
    if (fault.acceptBytes >= 0 && acceptBytes != nullptr) {
      *acceptBytes = fault.acceptBytes;
      return 0;
    }
    return fault.error;
  }
  return 0;
}

VirtualFileSystem::Handle* VirtualFileSystem::FindHandle(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

void VirtualFileSystem::FillStatus(int node, FileStatus* status) const {
  const Node& n = nodes_[node];
  *status = FileStatus{};
  status->isDirectory = n.kind == Kind::Directory;
  status->isRegular = n.kind == Kind::File;
  status->isSymlink = n.kind == Kind::Symlink;
  status->mode = n.mode;
  if (n.kind == Kind::Device) status->typeBits = 0020000;  // a character device
  status->owner = n.owner;
  status->group = n.group;
  status->device = kDevice;
  // Hard links share a node and so an inode number, as code that compares files by device and
  // inode expects.
  status->inode = static_cast<std::uint64_t>(node);
  status->size = n.kind == Kind::Directory ? 4096 : static_cast<std::int64_t>(n.bytes.size());
  // No count is stored: the names leading to the node are counted over the whole tree. A file that
  // is unlinked but still open has 0.
  for (const Node& directory : nodes_) {
    for (const auto& entry : directory.entries) status->linkCount += entry.second == node;
  }
}

// FileSystem.

int VirtualFileSystem::AddHandle(int node, FileAccess access, const std::string& path) {
  int handle = nextHandle_++;
  // The last value is the description, at first the handle's own number. Duplicate copies it, and
  // locks belong to it. As 0 in lockDescription means no lock, handle numbers must not start at 0.
  handles_[handle] = Handle{node, access, 0, path, handle};
  return handle;
}

int VirtualFileSystem::Open(const std::string& path, const OpenRequest& request) {
  std::string absolute = Absolute(path);
  // The handle and the faults go by the path as asked for, not by the target of a link.
  if (int error = FaultFor(FsOp::Open, absolute)) return -error;
  return OpenWalk(Lookup(path, true), absolute, request);
}

// The common end of Open and OpenAt, once the name has been looked up. An existing file keeps its
// bytes.
int VirtualFileSystem::OpenWalk(const Walk& walk, const std::string& absolute,
                                const OpenRequest& request) {
  int node = walk.node;
  if (walk.error == 0) {
    if (request.create && request.exclusive) return -EEXIST;
    const Node& existing = nodes_[node];
    if (existing.kind == Kind::Directory && CanWrite(request.access)) return -EISDIR;
    // Only the owner's permission bits are looked at, whoever the current user is.
    if (CanWrite(request.access) && (existing.mode & 0200) == 0) return -EACCES;
    if (CanRead(request.access) && (existing.mode & 0400) == 0) return -EACCES;
  } else {
    // A missing directory further up leaves no parent, and creating fails with ENOENT as well.
    if (walk.error != ENOENT || walk.parent < 0 || !request.create) return -walk.error;
    // Creating is a second call after the open itself: it takes its own number for FailCall and
    // can be failed by itself.
    if (int error = FaultFor(FsOp::Create, absolute)) return -error;
    if ((nodes_[walk.parent].mode & 0200) == 0) return -EACCES;
    node = MakeNode(Kind::File, request.mode & ~kUmask);
    nodes_[node].owner = userId_;
    Link(walk.parent, walk.name, node);
  }
  ++nodes_[node].opens;
  return AddHandle(node, request.access, absolute);
}

std::int64_t VirtualFileSystem::ReadAt(int handle, void* buffer, std::size_t size,
                                       std::int64_t offset) {
  // Handles that stand only for an entry are refused, as for any call that goes through
  // FindOpenFile. The read leaves the handle's write position alone.
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::ReadAt, h->path)) return -error;
  if (!CanRead(h->access)) return -EBADF;
  if (offset < 0) return -EINVAL;
  const Node& node = nodes_[h->node];
  if (node.kind == Kind::Directory) return -EISDIR;
  // Reading at or past the end gives 0 bytes. This also keeps the subtraction below from wrapping
  // round.
  if (static_cast<std::size_t>(offset) >= node.bytes.size()) return 0;
  // Asking for 10 bytes at offset 8 of a 12-byte file gives 4.
  std::size_t count = std::min(size, node.bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, node.bytes.data() + offset, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t VirtualFileSystem::Write(int handle, const void* data, std::size_t size) {
  // The size asked for is noted first, so refused and shortened writes are in the list too.
  writeSizes_.push_back(size);
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) {
    // Counted for Calls, but without a number for FailCall, as FaultFor is not reached.
    ++calls_[FsOp::Write];
    return -EBADF;
  }
  std::int64_t accept = -1;
  if (int error = FaultFor(FsOp::Write, h->path, &accept)) return -error;
  if (!CanWrite(h->access)) return -EBADF;
  // If a fault accepts 40 of 100 bytes, 40 are stored and 40 is returned, and the caller has to
  // write the rest.
  std::size_t count = accept >= 0 ? std::min(size, static_cast<std::size_t>(accept)) : size;
  std::string& bytes = nodes_[h->node].bytes;
  // A device only ever grows at its end, whichever handle writes.
  if (nodes_[h->node].kind == Kind::Device) h->position = static_cast<std::int64_t>(bytes.size());
  auto position = static_cast<std::size_t>(h->position);
  // A gap before the position is filled with zero bytes. Truncate does not move the position:
  // after 10 bytes written and a cut to 0, writing 5 more gives 15 bytes, the first ten zero.
  if (bytes.size() < position + count) bytes.resize(position + count, '\0');
  bytes.replace(position, count, static_cast<const char*>(data), count);
  h->position += static_cast<std::int64_t>(count);
  return static_cast<std::int64_t>(count);
}

int VirtualFileSystem::Truncate(int handle, std::int64_t length) {
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::Truncate, h->path)) return -error;
  if (!CanWrite(h->access) || length < 0 || nodes_[h->node].kind == Kind::Device) return -EINVAL;
  // A length beyond the end extends the file with zero bytes.
  nodes_[h->node].bytes.resize(static_cast<std::size_t>(length), '\0');
  return 0;
}

int VirtualFileSystem::Status(int handle, FileStatus* status) {
  Handle* h = FindHandle(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::Status, h->path)) return -error;
  FillStatus(h->node, status);
  return 0;
}

int VirtualFileSystem::Sync(int handle) {
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  // Files and directories are told apart so that a test can fail the sync of just one of them.
  bool directory = nodes_[h->node].kind == Kind::Directory;
  if (int error = FaultFor(directory ? FsOp::SyncDirectory : FsOp::Sync, h->path)) return -error;
  return 0;
}

int VirtualFileSystem::Close(int handle) {
  Handle* h = FindHandle(handle);
  if (h == nullptr) return -EBADF;
  int error = FaultFor(FsOp::Close, h->path);
  // Copied out first, because erasing the handle destroys what h points to.
  int description = h->description;
  int node = h->node;
  handles_.erase(handle);  // released even when the close reports a failure
  // Duplicates share the description, so closing one of them must not drop a lock the others still
  // hold.
  bool lastOfFile = std::none_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.description == description;
  });
  if (lastOfFile && nodes_[node].lockDescription == description) nodes_[node].lockDescription = 0;
  return -error;
}

// The range is ignored: a lock counts for the whole file. A lock held through the same description
// is no conflict.
int VirtualFileSystem::ReadLockConflict(int handle, std::int64_t, std::int64_t) {
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::ReadLockConflict, h->path)) return -error;
  const Node& node = nodes_[h->node];
  return node.locked || (node.lockDescription != 0 && node.lockDescription != h->description) ? 1
                                                                                              : 0;
}

int VirtualFileSystem::PathStatus(const std::string& path, bool followLinks, FileStatus* status) {
  if (int error = FaultFor(FsOp::PathStatus, Absolute(path))) return -error;
  Walk walk = Lookup(path, followLinks);
  if (walk.error != 0) return -walk.error;
  FillStatus(walk.node, status);
  return 0;
}

int VirtualFileSystem::ReadDirectory(const std::string& path, std::vector<std::string>* names) {
  if (int error = FaultFor(FsOp::ReadDirectory, Absolute(path))) return -error;
  Walk walk = Lookup(path, true);
  if (walk.error != 0) return -walk.error;
  const Node& node = nodes_[walk.node];
  if (node.kind != Kind::Directory) return -ENOTDIR;
  if ((node.mode & 0400) == 0) return -EACCES;
  names->clear();
  for (const auto& entry : node.entries) names->push_back(entry.first);
  return 0;
}

int VirtualFileSystem::ReadLink(const std::string& path, std::string* target) {
  if (int error = FaultFor(FsOp::ReadLink, Absolute(path))) return -error;
  Walk walk = Lookup(path, false);
  if (walk.error != 0) return -walk.error;
  if (nodes_[walk.node].kind != Kind::Symlink) return -EINVAL;
  *target = nodes_[walk.node].bytes;
  return 0;
}

int VirtualFileSystem::WorkingDirectory(std::string* path) {
  if (int error = FaultFor(FsOp::WorkingDirectory, workingDirectory_)) return -error;
  *path = workingDirectory_;
  return 0;
}

int VirtualFileSystem::SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                                       std::uint32_t group) {
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::SetModeAndOwner, h->path)) return -error;
  Node& node = nodes_[h->node];
  // As for a process that may give away only what it owns itself.
  if (userId_ != 0 && (owner != userId_ || owner != node.owner)) return -EPERM;
  node.mode = mode & 07777;
  node.owner = owner;
  node.group = group;
  return 0;
}

int VirtualFileSystem::Duplicate(int handle) {
  Handle* h = FindHandle(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::Duplicate, h->path)) return -error;
  // Copied before the insertion, which might move the handle h points to. The copy keeps the
  // description, so a lock lasts until both handles are closed.
  Handle copy = *h;
  int duplicate = nextHandle_++;
  handles_[duplicate] = copy;
  return duplicate;
}

int VirtualFileSystem::HoldWriteLock(int handle) {
  Handle* h = FindOpenFile(handle);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::HoldWriteLock, h->path)) return -error;
  Node& node = nodes_[h->node];
  // The description that already holds the lock may ask again and succeeds.
  if (node.locked || (node.lockDescription != 0 && node.lockDescription != h->description)) {
    return -EAGAIN;
  }
  node.lockDescription = h->description;
  return 0;
}

// Directories held open.

VirtualFileSystem::Handle* VirtualFileSystem::FindDirectory(int handle, const std::string& name,
                                                            std::string* path) {
  // Checks that the handle is a directory and builds the entry's full path for faults and
  // messages. The path is written only on success, and the name need not exist.
  Handle* h = FindHandle(handle);
  if (h == nullptr || nodes_[h->node].kind != Kind::Directory) return nullptr;
  *path = h->path == "/" ? "/" + name : h->path + "/" + name;
  return h;
}

// Looks up one name in one directory and follows no link. A missing name still carries its
// directory, so that OpenWalk can create it there.
VirtualFileSystem::Walk VirtualFileSystem::EntryOf(int directory, const std::string& name) const {
  if (name == ".") return {0, directory, directory, name};
  if (name == "..") return {0, ParentOf(directory), directory, name};
  for (const auto& [entry, node] : nodes_[directory].entries) {
    if (entry == name) return {0, node, directory, name};
  }
  return {ENOENT, -1, directory, name};
}

int VirtualFileSystem::OpenDirectory(const std::string& path) {
  std::string absolute = Absolute(path);
  if (int error = FaultFor(FsOp::OpenDirectory, absolute)) return -error;
  Walk walk = Lookup(path, true);
  if (walk.error != 0) return -walk.error;
  if (nodes_[walk.node].kind != Kind::Directory) return -ENOTDIR;
  return AddHandle(walk.node, FileAccess::Read, absolute);
}

// Directories do not store their parent, so all of them are searched for an entry leading here.
// The root, or a directory without a name, gives the root.
int VirtualFileSystem::ParentOf(int directory) const {
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    if (nodes_[node].kind != Kind::Directory) continue;
    for (const auto& entry : nodes_[node].entries) {
      if (entry.second == directory) return static_cast<int>(node);
    }
  }
  return kRoot;
}

VirtualFileSystem::Handle* VirtualFileSystem::FindOpenFile(int handle) {
  Handle* h = FindHandle(handle);
  // An entry-only handle is treated as not open for reading, writing, syncing and locking; it
  // serves to ask about the entry.
  return h == nullptr || h->entryOnly ? nullptr : h;
}

int VirtualFileSystem::OpenDriveRoot(char drive) {
  std::string root = DriveRoot(drive);
  if (root.empty()) return -ENODEV;
  return OpenDirectory(root);
}

// The status and the handle come from the same node, so swapping the name afterwards cannot make
// them differ. Faults and counts treat this as PathStatus.
int VirtualFileSystem::OpenEntryAt(int directory, const std::string& name, FileStatus* status) {
  std::string path;
  Handle* h = FindDirectory(directory, name, &path);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::PathStatus, Absolute(path))) return -error;
  Walk walk = EntryOf(h->node, name);
  if (walk.error != 0) return -walk.error;
  FillStatus(walk.node, status);
  int handle = AddHandle(walk.node, FileAccess::Read, Absolute(path));
  // A directory gets a full handle, which can serve as the directory of the next step down.
  // Anything else, a link included, can only be asked about.
  handles_[handle].entryOnly = nodes_[walk.node].kind != Kind::Directory;
  return handle;
}

int VirtualFileSystem::ReadLinkAt(int link, std::string* target) {
  // FindHandle, because a handle on a link is entry-only and FindOpenFile would refuse it.
  Handle* h = FindHandle(link);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::ReadLink, h->path)) return -error;
  if (nodes_[h->node].kind != Kind::Symlink) return -EINVAL;
  *target = nodes_[h->node].bytes;
  return 0;
}

int VirtualFileSystem::StatusAt(int directory, const std::string& name, FileStatus* status) {
  std::string path;
  Handle* h = FindDirectory(directory, name, &path);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::PathStatus, path)) return -error;
  Walk walk = EntryOf(h->node, name);
  if (walk.error != 0) return -walk.error;
  FillStatus(walk.node, status);
  return 0;
}

int VirtualFileSystem::OpenAt(int directory, const std::string& name, const OpenRequest& request) {
  std::string path;
  Handle* h = FindDirectory(directory, name, &path);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::Open, path)) return -error;
  Walk walk = EntryOf(h->node, name);
  // A link is refused rather than followed, so the open cannot leave the directory through it.
  if (walk.error == 0 && nodes_[walk.node].kind == Kind::Symlink) return -ELOOP;
  return OpenWalk(walk, path, request);
}

int VirtualFileSystem::ReadDirectoryAt(int directory, std::vector<std::string>* names) {
  Handle* h = FindHandle(directory);
  if (h == nullptr || nodes_[h->node].kind != Kind::Directory) return -EBADF;
  if (int error = FaultFor(FsOp::ReadDirectory, h->path)) return -error;
  const Node& node = nodes_[h->node];
  if ((node.mode & 0400) == 0) return -EACCES;
  names->clear();
  for (const auto& entry : node.entries) names->push_back(entry.first);
  return 0;
}

int VirtualFileSystem::OpenUnnamedAt(int directory, std::uint32_t mode) {
  Handle* h = FindHandle(directory);
  if (h == nullptr || nodes_[h->node].kind != Kind::Directory) return -EBADF;
  if (int error = FaultFor(FsOp::OpenUnnamed, h->path)) return -error;
  // Lets a test stand for a file system without unnamed files, where the caller has to take
  // another way.
  if (!unnamedFiles_) return -EOPNOTSUPP;
  if ((nodes_[h->node].mode & 0200) == 0) return -EACCES;
  // The node gets no entry, so it is reached through its handle alone until LinkHandleAt names it.
  // The path given to the handle is just a label for faults.
  int node = MakeNode(Kind::File, mode & ~kUmask);
  nodes_[node].owner = userId_;
  return AddHandle(node, FileAccess::Write, h->path + "/(unnamed)");
}

int VirtualFileSystem::LinkHandleAt(int handle, int directory, const std::string& name) {
  std::string path;
  Handle* file = FindOpenFile(handle);
  Handle* h = FindDirectory(directory, name, &path);
  if (file == nullptr || h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::LinkHandle, path)) return -error;
  // Needed because Link would replace an existing name without a word. The handle stays open on
  // the node, and later writes show under the new name.
  if (EntryOf(h->node, name).error == 0) return -EEXIST;
  if ((nodes_[h->node].mode & 0200) == 0) return -EACCES;
  Link(h->node, name, file->node);
  return 0;
}

int VirtualFileSystem::RenameAt(int directory, const std::string& from, const std::string& to) {
  std::string fromPath, toPath;
  Handle* h = FindDirectory(directory, from, &fromPath);
  if (h == nullptr || FindDirectory(directory, to, &toPath) == nullptr) return -EBADF;
  // Both paths are passed, so a fault set on the old or the new name fails the rename.
  if (int error = FaultFor(FsOp::Rename, fromPath, nullptr, toPath)) return -error;
  Walk source = EntryOf(h->node, from);
  if (source.error != 0) return -source.error;
  Walk target = EntryOf(h->node, to);
  if (target.error == 0 && nodes_[target.node].kind == Kind::Directory) return -EISDIR;
  if ((nodes_[h->node].mode & 0200) == 0) return -EACCES;
  // The old name goes first: if both names are the same, the order reversed would lose the file. A
  // file replaced by the rename lives on for handles open on it.
  Unlink(h->node, from);
  Link(h->node, to, source.node);
  return 0;
}

int VirtualFileSystem::RemoveAt(int directory, const std::string& name) {
  std::string path;
  Handle* h = FindDirectory(directory, name, &path);
  if (h == nullptr) return -EBADF;
  if (int error = FaultFor(FsOp::Remove, path)) return -error;
  Walk walk = EntryOf(h->node, name);
  if (walk.error != 0) return -walk.error;
  // Only names of non-directories are removed here. A link is removed itself, not its target.
  if (nodes_[walk.node].kind == Kind::Directory) return -EISDIR;
  if ((nodes_[h->node].mode & 0200) == 0) return -EACCES;
  Unlink(h->node, name);
  return 0;
}

void VirtualFileSystem::SetTemporaryName(int directory, const std::string& name) {
  std::string path;
  // An empty name, or a handle that is not a directory, clears the path kept before.
  temporaryName_ = !name.empty() && FindDirectory(directory, name, &path) ? path : "";
}

}  // namespace orbendale
