#include "check/staged_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orbendale {
namespace {

// Staged handles lie far above any handle the host gives out.
constexpr int kFirstStagedHandle = 1 << 24;
// The device number of files made in memory: no host file has it.
constexpr std::uint64_t kStagedDevice = ~std::uint64_t{0};
constexpr int kMaxLinks = 40;

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A root keeps its slash: "/", or "C:/" where drives have roots of their own.
  bool root = slash == 0 || path[slash - 1] == ':';
  return path.substr(0, root ? slash + 1 : slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

StagedFileSystem::StagedFileSystem(FileSystem& host, WriteProbe& probe)
    : host_(host), probe_(probe), nextHandle_(kFirstStagedHandle) {}

StagedFileSystem::~StagedFileSystem() {
  for (int handle : hostHandles_) host_.Close(handle);
  for (const auto& file : files_) {
    if (file->hostHandle >= 0) host_.Close(file->hostHandle);
  }
}

std::shared_ptr<StagedFileSystem::StagedFile> StagedFileSystem::NewFile(
    const FileStatus& status, const std::string& hostPath) {
  auto file = std::make_shared<StagedFile>();
  file->status = status;
  file->hostPath = hostPath;
  file->loaded = hostPath.empty();
  files_.push_back(file);
  return file;
}

std::optional<std::string> StagedFileSystem::StagedContents(const std::string& path) {
  // Through any links, to the file that a replacement renamed into place or that was
  // written where it lies.
  std::string resolved = path;
  std::shared_ptr<StagedFile> file = AtPath(resolved);
  FileStatus status;
  for (int hops = 0; !file && hops < kMaxLinks; ++hops) {
    std::string target;
    if (PathStatus(resolved, false, &status) < 0 || !status.isSymlink ||
        ReadLink(resolved, &target) < 0) {
      break;
    }
    resolved = target.starts_with('/') ? target : DirectoryOf(resolved) + "/" + target;
    file = AtPath(resolved);
  }
  if (!file && PathStatus(resolved, true, &status) == 0) {
    auto it = byIdentity_.find({status.device, status.inode});
    if (it != byIdentity_.end()) file = it->second;
  }
  if (!file || Load(*file) < 0) return std::nullopt;
  return file->bytes;
}

void StagedFileSystem::Note(StagedChange::Kind kind, const std::string& path,
                            const std::string& to) {
  changes_.push_back({kind, path, to});
}

StagedFileSystem::StagedHandle* StagedFileSystem::Find(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

std::shared_ptr<StagedFileSystem::StagedFile> StagedFileSystem::AtPath(
    const std::string& path) const {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

int StagedFileSystem::AddHandle(std::shared_ptr<StagedFile> file, FileAccess access,
                                const std::string& path) {
  int handle = nextHandle_++;
  handles_[handle] = StagedHandle{std::move(file), access, 0, path};
  return handle;
}

int StagedFileSystem::HostHandleFor(StagedFile& file) {
  if (file.hostHandle < 0) file.hostHandle = host_.Open(file.hostPath, OpenRequest{});
  return file.hostHandle;
}

// Brings the host's bytes into memory before the first change of a host file.
int StagedFileSystem::Load(StagedFile& file) {
  if (file.loaded) return 0;
  std::string bytes;
  if (file.status.isRegular) {
    int handle = HostHandleFor(file);
    if (handle < 0) return handle;
    char block[65536];
    for (;;) {
      std::int64_t n =
          host_.ReadAt(handle, block, sizeof block, static_cast<std::int64_t>(bytes.size()));
      if (n < 0) return static_cast<int>(n);
      if (n == 0) break;
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }
  file.bytes = std::move(bytes);
  file.loaded = true;
  return 0;
}

int StagedFileSystem::Open(const std::string& path, const OpenRequest& request) {
  if (std::shared_ptr<StagedFile> file = AtPath(path)) {
    if (request.create && request.exclusive) return -EEXIST;
    return AddHandle(file, request.access, path);
  }
  if (removed_.contains(path)) return request.create ? Create(path, request) : -ENOENT;
  FileStatus status;
  int rc = host_.PathStatus(path, true, &status);
  if (rc == -ENOENT) return request.create ? Create(path, request) : rc;
  if (rc < 0) return rc;
  if (request.create && request.exclusive) return -EEXIST;
  return OpenExisting(path, request, status);
}

int StagedFileSystem::OpenExisting(const std::string& path, const OpenRequest& request,
                                   const FileStatus& status) {
  if (request.access == FileAccess::Read) {
    int handle = host_.Open(path, request);
    if (handle >= 0) hostHandles_.insert(handle);
    return handle;
  }
  if (int rc = probe_.MayOpenExisting(path, request); rc < 0) return rc;
  if (status.isDirectory) return -EISDIR;
  auto& file = byIdentity_[{status.device, status.inode}];
  if (!file) file = NewFile(status, path);
  Note(StagedChange::Kind::OpenForWriting, path);
  return AddHandle(file, request.access, path);
}

int StagedFileSystem::Create(const std::string& path, const OpenRequest& request) {
  std::string directory = DirectoryOf(path);
  FileStatus parent;
  if (int rc = PathStatus(directory, true, &parent); rc < 0) return rc;
  if (!parent.isDirectory) return -ENOTDIR;
  if (int rc = probe_.MayChangeDirectory(directory); rc < 0) return rc;
  FileStatus status = probe_.NewFileStatus(request.mode);
  status.device = kStagedDevice;
  status.inode = nextInode_++;
  std::shared_ptr<StagedFile> file = NewFile(status, {});
  byPath_[path] = file;
  removed_.erase(path);
  Note(StagedChange::Kind::Create, path);
  return AddHandle(file, request.access, path);
}

std::int64_t StagedFileSystem::ReadAt(int handle, void* buffer, std::size_t size,
                                      std::int64_t offset) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return host_.ReadAt(handle, buffer, size, offset);
  if (staged->access == FileAccess::Write || offset < 0) return -EBADF;
  StagedFile& file = *staged->file;
  if (!file.loaded) {
    int hostHandle = HostHandleFor(file);
    return hostHandle < 0 ? hostHandle : host_.ReadAt(hostHandle, buffer, size, offset);
  }
  auto start = static_cast<std::size_t>(offset);
  if (start >= file.bytes.size()) return 0;
  std::size_t count = std::min(size, file.bytes.size() - start);
  std::memcpy(buffer, file.bytes.data() + start, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t StagedFileSystem::Write(int handle, const void* data, std::size_t size) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr || staged->access == FileAccess::Read) return -EBADF;
  StagedFile& file = *staged->file;
  if (int rc = Load(file); rc < 0) return rc;
  auto position = static_cast<std::size_t>(staged->position);
  if (file.bytes.size() < position + size) file.bytes.resize(position + size);
  std::memcpy(file.bytes.data() + position, data, size);
  staged->position += static_cast<std::int64_t>(size);
  Note(StagedChange::Kind::Write, staged->path);
  return static_cast<std::int64_t>(size);
}

int StagedFileSystem::Truncate(int handle, std::int64_t length) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr || staged->access == FileAccess::Read || length < 0) return -EINVAL;
  StagedFile& file = *staged->file;
  if (length == 0 && !file.loaded) {
    file.loaded = true;  // nothing of the host's bytes is left to read
  } else if (int rc = Load(file); rc < 0) {
    return rc;
  }
  file.bytes.resize(static_cast<std::size_t>(length));
  Note(StagedChange::Kind::Truncate, staged->path);
  return 0;
}

int StagedFileSystem::Status(int handle, FileStatus* status) {
  if (auto it = directories_.find(handle); it != directories_.end()) {
    return PathStatus(it->second, true, status);
  }
  if (auto it = entries_.find(handle); it != entries_.end()) {
    return PathStatus(it->second, false, status);
  }
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return host_.Status(handle, status);
  const StagedFile& file = *staged->file;
  *status = file.status;
  if (file.loaded && file.status.isRegular) {
    status->size = static_cast<std::int64_t>(file.bytes.size());
  }
  return 0;
}

int StagedFileSystem::Sync(int handle) {
  bool held =
      Find(handle) != nullptr || hostHandles_.contains(handle) || directories_.contains(handle);
  return held ? 0 : -EBADF;
}

int StagedFileSystem::Close(int handle) {
  if (handles_.erase(handle) > 0 || directories_.erase(handle) > 0 || entries_.erase(handle) > 0) {
    return 0;
  }
  if (hostHandles_.erase(handle) > 0) return host_.Close(handle);
  return -EBADF;
}

int StagedFileSystem::ReadLockConflict(int handle, std::int64_t start, std::int64_t length) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return host_.ReadLockConflict(handle, start, length);
  StagedFile& file = *staged->file;
  if (file.hostPath.empty()) return 0;  // made in memory: no other program can hold it
  int hostHandle = HostHandleFor(file);
  return hostHandle < 0 ? hostHandle : host_.ReadLockConflict(hostHandle, start, length);
}

int StagedFileSystem::PathStatus(const std::string& path, bool followLinks, FileStatus* status) {
  if (std::shared_ptr<StagedFile> file = AtPath(path)) {
    *status = file->status;
    if (file->loaded) status->size = static_cast<std::int64_t>(file->bytes.size());
    return 0;
  }
  if (removed_.contains(path)) return -ENOENT;
  int rc = host_.PathStatus(path, followLinks, status);
  if (rc == 0) {
    auto it = byIdentity_.find({status->device, status->inode});
    if (it != byIdentity_.end() && it->second->loaded && status->isRegular) {
      status->size = static_cast<std::int64_t>(it->second->bytes.size());
    }
  }
  return rc;
}

int StagedFileSystem::ReadDirectory(const std::string& path, std::vector<std::string>* names) {
  std::vector<std::string> found;
  int rc = host_.ReadDirectory(path, &found);
  if (rc < 0) return rc;
  std::string prefix = path.ends_with('/') ? path : path + "/";
  std::erase_if(found, [&](const std::string& name) { return removed_.contains(prefix + name); });
  for (const auto& [stagedPath, file] : byPath_) {
    if (DirectoryOf(stagedPath) != path) continue;
    std::string name = BaseNameOf(stagedPath);
    if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  }
  *names = std::move(found);
  return 0;
}

int StagedFileSystem::ReadLink(const std::string& path, std::string* target) {
  if (AtPath(path)) return -EINVAL;  // a staged file is never a link
  if (removed_.contains(path)) return -ENOENT;
  return host_.ReadLink(path, target);
}

int StagedFileSystem::WorkingDirectory(std::string* path) { return host_.WorkingDirectory(path); }
int StagedFileSystem::ShortWorkingDirectory(std::string* path) {
  return host_.ShortWorkingDirectory(path);
}

int StagedFileSystem::Rename(const std::string& from, const std::string& to) {
  std::shared_ptr<StagedFile> file = AtPath(from);
  FileStatus status;
  if (!file) {
    int rc = PathStatus(from, false, &status);
    if (rc < 0) return rc;
    if (int denied = probe_.MayChangeDirectory(DirectoryOf(from)); denied < 0) return denied;
    file = NewFile(status, from);
  }
  bool replaces = PathStatus(to, false, &status) == 0;
  if (replaces && status.isDirectory) return -EISDIR;
  if (int denied = probe_.MayChangeDirectory(DirectoryOf(to)); denied < 0) return denied;
  // A host file in the way may be one that another program keeps from being replaced.
  if (replaces && !AtPath(to)) {
    if (int denied = probe_.MayReplace(to); denied < 0) return denied;
  }
  byPath_.erase(from);
  removed_.insert(from);
  byPath_[to] = file;
  removed_.erase(to);
  Note(StagedChange::Kind::Rename, from, to);
  return 0;
}

int StagedFileSystem::Remove(const std::string& path) {
  FileStatus status;
  if (int rc = PathStatus(path, false, &status); rc < 0) return rc;
  if (status.isDirectory) return -EISDIR;
  if (!AtPath(path)) {
    if (int denied = probe_.MayChangeDirectory(DirectoryOf(path)); denied < 0) return denied;
  }
  byPath_.erase(path);
  removed_.insert(path);
  Note(StagedChange::Kind::Remove, path);
  return 0;
}

int StagedFileSystem::SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                                      std::uint32_t group) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return -EBADF;
  FileStatus& status = staged->file->status;
  status.mode = mode & 07777;
  status.owner = owner;
  status.group = group;
  return 0;
}

int StagedFileSystem::Duplicate(int handle) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return -EBADF;
  StagedHandle copy = *staged;
  int duplicate = nextHandle_++;
  handles_[duplicate] = std::move(copy);
  return duplicate;
}

int StagedFileSystem::HandlePath(int handle, std::string* path) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return host_.HandlePath(handle, path);
  if (staged->file->hostPath.empty()) {
    *path = staged->path;
    return 0;
  }
  // Where the host file really lies: asked of the kernel through a handle for reading only.
  int hostHandle = host_.Open(staged->file->hostPath,
                              OpenRequest{FileAccess::Read, false, false, 0, /*nonBlocking=*/true});
  if (hostHandle < 0) return hostHandle;
  int rc = host_.HandlePath(hostHandle, path);
  host_.Close(hostHandle);
  return rc;
}

int StagedFileSystem::HoldWriteLock(int handle) { return Find(handle) == nullptr ? -EBADF : 0; }

bool StagedFileSystem::EntryPath(int directory, const std::string& name, std::string* path) const {
  auto it = directories_.find(directory);
  if (it == directories_.end()) return false;
  *path = it->second.ends_with('/') ? it->second + name : it->second + "/" + name;
  return true;
}

int StagedFileSystem::OpenDirectory(const std::string& path) {
  FileStatus status;
  if (int rc = PathStatus(path, true, &status); rc < 0) return rc;
  if (!status.isDirectory) return -ENOTDIR;
  int handle = nextHandle_++;
  directories_[handle] = path;
  return handle;
}

int StagedFileSystem::OpenDriveRoot(char drive) {
  std::string root = DriveRoot(drive);
  return root.empty() ? -ENODEV : OpenDirectory(root);
}

int StagedFileSystem::OpenEntryAt(int directory, const std::string& name, FileStatus* status) {
  std::string path;
  if (!EntryPath(directory, name, &path)) return -EBADF;
  if (int rc = PathStatus(path, false, status); rc < 0) return rc;
  int handle = nextHandle_++;
  (status->isDirectory ? directories_ : entries_)[handle] = path;
  return handle;
}

int StagedFileSystem::ReadLinkAt(int link, std::string* target) {
  auto it = entries_.find(link);
  return it == entries_.end() ? -EBADF : ReadLink(it->second, target);
}

int StagedFileSystem::EntryNameAt(int directory, const std::string& name, std::string* entry) {
  auto it = directories_.find(directory);
  return it == directories_.end() ? -EBADF : EntryName(it->second, name, entry);
}

int StagedFileSystem::StatusAt(int directory, const std::string& name, FileStatus* status) {
  std::string path;
  return EntryPath(directory, name, &path) ? PathStatus(path, false, status) : -EBADF;
}

int StagedFileSystem::OpenAt(int directory, const std::string& name, const OpenRequest& request) {
  std::string path;
  if (!EntryPath(directory, name, &path)) return -EBADF;
  FileStatus status;
  if (PathStatus(path, false, &status) == 0 && status.isSymlink) return -ELOOP;
  return Open(path, request);
}

int StagedFileSystem::ReadDirectoryAt(int directory, std::vector<std::string>* names) {
  auto it = directories_.find(directory);
  return it == directories_.end() ? -EBADF : ReadDirectory(it->second, names);
}

int StagedFileSystem::OpenUnnamedAt(int, std::uint32_t) { return -EOPNOTSUPP; }

int StagedFileSystem::LinkHandleAt(int, int, const std::string&) { return -EOPNOTSUPP; }

int StagedFileSystem::RenameAt(int directory, const std::string& from, const std::string& to) {
  std::string fromPath, toPath;
  if (!EntryPath(directory, from, &fromPath) || !EntryPath(directory, to, &toPath)) return -EBADF;
  return Rename(fromPath, toPath);
}

int StagedFileSystem::RemoveAt(int directory, const std::string& name) {
  std::string path;
  return EntryPath(directory, name, &path) ? Remove(path) : -EBADF;
}

void StagedFileSystem::SetTemporaryName(int, const std::string&) {}

std::uint32_t StagedFileSystem::UserId() { return host_.UserId(); }

std::string StagedFileSystem::DriveRoot(char drive) { return host_.DriveRoot(drive); }

HostTraits StagedFileSystem::Traits() { return host_.Traits(); }

// A file made in memory is reached by its own name; any other by the host's matching.
int StagedFileSystem::EntryName(const std::string& directory, const std::string& name,
                                std::string* entry) {
  if (AtPath(directory + (directory.ends_with('/') ? "" : "/") + name)) {
    *entry = name;
    return 0;
  }
  return host_.EntryName(directory, name, entry);
}

}  // namespace orbendale
