/*
 * Lets a run do its file work while creations, writes, cuts, renames and removals stay in memory.
 * A held directory pairs the host's handle with the directory's device and inode; a name is looked
 * up under that pair in staged_, then in removed_, then on the host. A host file opened for
 * writing is found again through byIdentity_, and its bytes are fetched when a change first needs
 * them. Opening a host file for writing, creating and renaming first ask the probe what the host
 * would allow, and Note then lists the change in order. Handles go back through Close; the
 * destructor closes the host handles still held.
 */
#include "check/staged_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/files/host_walk.h"

namespace orbendale {
namespace {

// Staged handles lie far above any handle the host gives out.
constexpr int kFirstStagedHandle = 1 << 24;
// The device number of files made in memory: no host file has it.
constexpr std::uint64_t kStagedDevice = ~std::uint64_t{0};
// The POSIX type bits of a socket.
constexpr std::uint32_t kSocketType = 0140000;

// Every open of the host from here is made without waiting and never follows a link.
OpenRequest ForReading() {
  OpenRequest request;
  request.nonBlocking = true;
  return request;
}

// A directory's path ends in a slash, so a name can be added as it is: /srv/bbs/ and data give
// /srv/bbs/data/. The closing slash also lets callers append a file's name directly.
std::string ChildPath(const std::string& directory, const std::string& name) {
  if (name == ".") return directory;
  if (name == "..") return ParentPath(directory);
  return directory + name + "/";
}

// Empty parts are dropped, so leading, doubled and closing slashes make no difference: "/a//b/"
// gives a and b. When no slash is left, min turns npos into the size, and end + 1 then carries
// start past it and ends the loop.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

StagedFileSystem::StagedFileSystem(FileSystem& host, WriteProbe& probe)
    : host_(host), probe_(probe), nextHandle_(kFirstStagedHandle) {}

// Gives back what the caller never closed. Nothing is closed twice: handles_ is not walked, since
// the host handle behind a staged handle belongs to its StagedFile, and a duplicated directory has
// a host handle of its own.
StagedFileSystem::~StagedFileSystem() {
  for (int handle : hostHandles_) host_.Close(handle);
  for (const auto& [handle, directory] : directories_) host_.Close(directory.host);
  for (const auto& [handle, entry] : entries_) {
    if (entry.host >= 0) host_.Close(entry.host);
  }
  for (const auto& file : files_) {
    if (file->hostHandle >= 0) host_.Close(file->hostHandle);
  }
}

// files_ keeps the file until the destructor, even after its name is removed and its last handle
// closed, because the host handle it may own is closed only there.
std::shared_ptr<StagedFileSystem::StagedFile> StagedFileSystem::NewFile(const FileStatus& status) {
  auto file = std::make_shared<StagedFile>();
  file->status = status;
  files_.push_back(file);
  return file;
}

void StagedFileSystem::Note(StagedChange::Kind kind, const std::string& path,
                            const std::string& to) {
  changes_.push_back({kind, path, to});
}

// Null does not yet mean a bad handle: a host file opened for reading is known only to
// hostHandles_, so callers that accept one must look there next.
StagedFileSystem::StagedHandle* StagedFileSystem::Find(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

const StagedFileSystem::HeldDirectory* StagedFileSystem::FindDirectory(int handle) const {
  auto it = directories_.find(handle);
  return it == directories_.end() ? nullptr : &it->second;
}

std::shared_ptr<StagedFileSystem::StagedFile> StagedFileSystem::StagedAt(
    const EntryKey& key) const {
  auto it = staged_.find(key);
  return it == staged_.end() ? nullptr : it->second;
}

// Until the bytes are loaded, the host's size stands; afterwards the bytes in memory decide. A
// host file of 100 bytes that has grown to 120 in memory reports 120, though its stored status
// still says 100.
FileStatus StagedFileSystem::StatusOf(const StagedFile& file) {
  FileStatus status = file.status;
  if (file.loaded && file.status.isRegular) {
    status.size = static_cast<std::int64_t>(file.bytes.size());
  }
  return status;
}

// Looks by device and inode, not by name, so a second hard link to a file changed in memory shows
// the new size as well.
void StagedFileSystem::Restage(FileStatus* status) const {
  auto it = byIdentity_.find({status->device, status->inode});
  if (it != byIdentity_.end() && status->isRegular) *status = StatusOf(*it->second);
}

// Each open starts at position 0 and has its own position, while the bytes are shared through the
// file. The counter only rises, so a closed number is not given out again.
int StagedFileSystem::AddHandle(std::shared_ptr<StagedFile> file, FileAccess access,
                                const std::string& path) {
  int handle = nextHandle_++;
  handles_[handle] = StagedHandle{std::move(file), access, 0, path};
  return handle;
}

// Brings the host's bytes into memory before the first change of a host file.
int StagedFileSystem::Load(StagedFile& file) {
  if (file.loaded) return 0;
  // The bytes gathered so far give the next offset, so a short read goes on where it stopped, and
  // 0 ends the loop. They move into the file only once complete: a failed read leaves it unloaded.
  // A FIFO or device is not read and starts out empty.
  std::string bytes;
  if (file.status.isRegular) {
    if (file.hostHandle < 0) return -EACCES;  // this user could not read it
    char block[65536];
    for (;;) {
      std::int64_t n = host_.ReadAt(file.hostHandle, block, sizeof block,
                                    static_cast<std::int64_t>(bytes.size()));
      if (n < 0) return static_cast<int>(n);
      if (n == 0) break;
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }
  file.bytes = std::move(bytes);
  file.loaded = true;
  return 0;
}

// Takes over the host handle and closes it if its status cannot be had. A negative value passes
// through as the error, so an open's result can be handed in unchecked. Since names are keyed by
// device and inode, two paths to one directory see the same staged entries.
int StagedFileSystem::HoldHostDirectory(int hostHandle, std::string path) {
  if (hostHandle < 0) return hostHandle;
  FileStatus status;
  if (int rc = host_.Status(hostHandle, &status); rc < 0) {
    host_.Close(hostHandle);
    return rc;
  }
  if (!path.ends_with('/')) path += '/';
  int handle = nextHandle_++;
  directories_[handle] = HeldDirectory{hostHandle, {status.device, status.inode}, std::move(path)};
  return handle;
}

int StagedFileSystem::OpenDriveRoot(char drive) {
  std::string root = host_.DriveRoot(drive);
  if (root.empty()) return -ENODEV;
  return HoldHostDirectory(host_.OpenDriveRoot(drive), root);
}

// A directory comes back as a held directory that names can be looked up in; anything else as a
// held entry, which answers for its status and link target but cannot be read, as ReadAt does not
// know it.
int StagedFileSystem::OpenEntryAt(int directory, const std::string& name, FileStatus* status) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  const EntryKey key{held->id, name};
  if (std::shared_ptr<StagedFile> file = StagedAt(key)) {
    *status = StatusOf(*file);
    int handle = nextHandle_++;
    entries_[handle] = HeldEntry{-1, file};
    return handle;
  }
  // The host still has a file that was removed or renamed away here, so it must not be asked. A
  // key is never in staged_ and removed_ at once: each change that enters it in one erases it from
  // the other.
  if (removed_.contains(key)) return -ENOENT;
  const std::string path = ChildPath(held->path, name);
  int hostHandle = host_.OpenEntryAt(held->host, name, status);
  if (hostHandle < 0) return hostHandle;
  if (status->isDirectory) return HoldHostDirectory(hostHandle, path);
  Restage(status);
  int handle = nextHandle_++;
  entries_[handle] = HeldEntry{hostHandle, nullptr};
  return handle;
}

int StagedFileSystem::ReadLinkAt(int link, std::string* target) {
  auto it = entries_.find(link);
  // EINVAL is readlink's answer for something that is no link, which a held directory is; EBADF is
  // left for a handle that is neither an entry nor a directory.
  if (it == entries_.end()) return FindDirectory(link) != nullptr ? -EINVAL : -EBADF;
  if (it->second.staged) return -EINVAL;  // a staged file is never a link
  return host_.ReadLinkAt(it->second.host, target);
}

// The view of a name with the staged changes laid over the host. RenameAt and RemoveAt rely on it,
// so a removed name is missing to them and a staged one is there.
int StagedFileSystem::StatusAt(int directory, const std::string& name, FileStatus* status) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  const EntryKey key{held->id, name};
  if (std::shared_ptr<StagedFile> file = StagedAt(key)) {
    *status = StatusOf(*file);
    return 0;
  }
  if (removed_.contains(key)) return -ENOENT;
  int rc = host_.StatusAt(held->host, name, status);
  if (rc == 0) Restage(status);
  return rc;
}

int StagedFileSystem::ReadDirectoryAt(int directory, std::vector<std::string>* names) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  std::vector<std::string> found;
  if (int rc = host_.ReadDirectoryAt(held->host, &found); rc < 0) return rc;
  // The host's list knows nothing of the staged changes: removed names are taken out first, then
  // staged ones are added unless the host lists them too, as it does for a file replaced by a
  // rename.
  std::erase_if(found, [&](const std::string& name) {
    return removed_.contains({held->id, name});
  });
  // The keys are ordered by directory, then name. An empty name sorts before every other, so the
  // search lands on this directory's first staged entry, and the loop ends at the first key of
  // another directory.
  for (auto it = staged_.lower_bound({held->id, std::string()});
       it != staged_.end() && it->first.first == held->id; ++it) {
    if (std::find(found.begin(), found.end(), it->first.second) == found.end()) {
      found.push_back(it->first.second);
    }
  }
  *names = std::move(found);
  return 0;
}

// A file made in memory is reached by its own name; any other by the host's matching.
int StagedFileSystem::EntryNameAt(int directory, const std::string& name, std::string* entry) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  if (StagedAt({held->id, name})) {
    *entry = name;
    return 0;
  }
  return host_.EntryNameAt(held->host, name, entry);
}

int StagedFileSystem::OpenAt(int directory, const std::string& name, const OpenRequest& request) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  const EntryKey key{held->id, name};
  if (std::shared_ptr<StagedFile> file = StagedAt(key)) {
    // As with O_CREAT and O_EXCL, a name that exists only in memory is also in the way of an
    // exclusive creation.
    if (request.create && request.exclusive) return -EEXIST;
    return AddHandle(file, request.access, held->path + name);
  }
  // Creating a removed name again starts a new file; the host's old bytes do not come back.
  if (removed_.contains(key)) return request.create ? Create(*held, name, request) : -ENOENT;
  FileStatus status;
  int rc = host_.StatusAt(held->host, name, &status);
  // Only a missing name leads to a creation. Any other refusal, such as a directory that may not
  // be searched, goes back as it is.
  if (rc == -ENOENT) return request.create ? Create(*held, name, request) : rc;
  if (rc < 0) return rc;
  if (status.isSymlink) return -ELOOP;  // never followed, as O_NOFOLLOW
  if (request.create && request.exclusive) return -EEXIST;
  return OpenExisting(*held, name, request, status);
}

// Splits by access: reading goes to the host unless the file is already staged, while writing
// never opens the host's file for writing here but hands out a staged one.
int StagedFileSystem::OpenExisting(const HeldDirectory& directory, const std::string& name,
                                   const OpenRequest& request, const FileStatus& status) {
  if (request.access == FileAccess::Read) {
    // A host file written in memory reads as it is there now.
    if (auto it = byIdentity_.find({status.device, status.inode}); it != byIdentity_.end()) {
      return AddHandle(it->second, request.access, directory.path + name);
    }
    // Read for real, but never waiting: a FIFO or a device answers at once.
    OpenRequest reading = request;
    reading.nonBlocking = true;
    int handle = host_.OpenAt(directory.host, name, reading);
    // This handle is the host's own number, not a staged one. The set is how ReadAt, Status and
    // Close recognise it and pass it on.
    if (handle >= 0) hostHandles_.insert(handle);
    return handle;
  }
  // The probe comes before the checks on the kind of file, so its refusal wins over EISDIR or
  // ENXIO.
  if (int rc = probe_.MayOpenAt(directory.host, directory.path, name, request); rc < 0) {
    return rc;
  }
  if (status.isDirectory) return -EISDIR;
  // The kernel's answer to a FIFO opened for writing alone without waiting: ENXIO while
  // nobody reads it. (Opened for reading and writing, it opens whether or not anybody does.)
  if (status.IsFifo() && request.nonBlocking && request.access == FileAccess::Write &&
      !fifoReaders_) {
    return -ENXIO;
  }
  // And to any open of a socket: it is no file that can be opened.
  if (status.typeBits == kSocketType) return -ENXIO;
  // From here on a later open for reading, under whatever name, finds this file through
  // byIdentity_, even before a byte has changed.
  std::shared_ptr<StagedFile> file = HostFile(directory, name, status);
  Note(StagedChange::Kind::OpenForWriting, directory.path + name);
  return AddHandle(file, request.access, directory.path + name);
}

std::shared_ptr<StagedFileSystem::StagedFile> StagedFileSystem::HostFile(
    const HeldDirectory& directory, const std::string& name, FileStatus status) {
  // A plain file's bytes are read through a handle of its own, and that handle's status is
  // the file's: what it reads is the file it stands for. Nothing else is ever opened.
  int reader = -1;
  if (status.isRegular) {
    reader = host_.OpenAt(directory.host, name, ForReading());
    FileStatus opened;
    // The name may stand for another file by now than when its status was taken, so the opened
    // handle is asked again. If it is no plain file, or could not be opened, the reader stays -1,
    // and reading or loading a file taken for a plain one then answers EACCES.
    if (reader >= 0 && host_.Status(reader, &opened) == 0 && opened.isRegular) {
      status = opened;
    } else if (reader >= 0) {
      host_.Close(reader);
      reader = -1;
    }
  }
  // The reference is to the map's own slot, empty for a file not seen before, so the assignment
  // below also enters it. For a file already known, the new reader is spare and is closed, and
  // both names share one set of bytes.
  auto& file = byIdentity_[{status.device, status.inode}];
  if (file) {
    if (reader >= 0) host_.Close(reader);
    return file;
  }
  file = NewFile(status);
  file->loaded = false;
  file->fromHost = true;
  file->hostHandle = reader;
  return file;
}

int StagedFileSystem::Create(const HeldDirectory& directory, const std::string& name,
                             const OpenRequest& request) {
  // Adding a name changes the directory, so it is the directory that the probe is asked about.
  // OpenAt has settled before this that the name is free.
  if (int rc = probe_.MayChangeDirectoryAt(directory.host, directory.path); rc < 0) return rc;
  FileStatus status = probe_.NewFileStatus(request.mode);
  // The device no host file has and an inode counted up here give the new file an identity that
  // cannot match a host file's in byIdentity_.
  status.device = kStagedDevice;
  status.inode = nextInode_++;
  std::shared_ptr<StagedFile> file = NewFile(status);
  const EntryKey key{directory.id, name};
  staged_[key] = file;
  // Without this the name would stay in removed_ beside its staged file, and taking the staged one
  // away by a later change could no longer be told from never having made it.
  removed_.erase(key);
  Note(StagedChange::Kind::Create, directory.path + name);
  return AddHandle(file, request.access, directory.path + name);
}

std::int64_t StagedFileSystem::ReadAt(int handle, void* buffer, std::size_t size,
                                      std::int64_t offset) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) {
    return hostHandles_.contains(handle) ? host_.ReadAt(handle, buffer, size, offset) : -EBADF;
  }
  if (staged->access == FileAccess::Write || offset < 0) return -EBADF;
  StagedFile& file = *staged->file;
  if (!file.loaded) {
    if (!file.status.isRegular) return -ESPIPE;  // a FIFO or device has no offsets
    // Until the bytes are loaded they come straight from the host, so a large file opened for
    // reading and writing takes no memory while it is only read.
    return file.hostHandle < 0 ? -EACCES : host_.ReadAt(file.hostHandle, buffer, size, offset);
  }
  auto start = static_cast<std::size_t>(offset);
  // For 10 bytes in memory, a read of 8 at offset 6 gives the last 4, and one at offset 10 gives
  // 0, the end of the file.
  if (start >= file.bytes.size()) return 0;
  std::size_t count = std::min(size, file.bytes.size() - start);
  std::memcpy(buffer, file.bytes.data() + start, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t StagedFileSystem::Write(int handle, const void* data, std::size_t size) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr || staged->access == FileAccess::Read) return -EBADF;
  StagedFile& file = *staged->file;
  // A write may cover only part of the file, so the rest of the host's bytes must be there first.
  // For a FIFO or device the written bytes just gather in memory.
  if (int rc = Load(file); rc < 0) return rc;
  auto position = static_cast<std::size_t>(staged->position);
  // Another handle may have cut the file below this position. The gap is filled with zero bytes: a
  // file cut to 4 bytes and written with 2 at position 10 becomes 12 long, with zeros from 4 to 9.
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
  if (!file.status.isRegular) return -EINVAL;  // a FIFO or device cannot be cut
  // Cutting to nothing needs no read, so a file that this user may write but not read can still be
  // emptied and filled anew; a cut to any other length ends in EACCES.
  if (length == 0 && !file.loaded) {
    file.loaded = true;  // nothing of the host's bytes is left to read
  } else if (int rc = Load(file); rc < 0) {
    return rc;
  }
  // A length beyond the end adds zero bytes. The positions of open handles stay where they are.
  file.bytes.resize(static_cast<std::size_t>(length));
  Note(StagedChange::Kind::Truncate, staged->path);
  return 0;
}

// A handle is in at most one of the four tables, so the order of the lookups does not matter.
// Entries and staged files report the sizes in memory.
int StagedFileSystem::Status(int handle, FileStatus* status) {
  if (const HeldDirectory* directory = FindDirectory(handle)) {
    return host_.Status(directory->host, status);
  }
  if (auto it = entries_.find(handle); it != entries_.end()) {
    if (it->second.staged) {
      *status = StatusOf(*it->second.staged);
      return 0;
    }
    int rc = host_.Status(it->second.host, status);
    if (rc == 0) Restage(status);
    return rc;
  }
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) {
    return hostHandles_.contains(handle) ? host_.Status(handle, status) : -EBADF;
  }
  *status = StatusOf(*staged->file);
  return 0;
}

// The changes are in memory, so there is nothing to flush and only the handle is checked. A handle
// from OpenEntryAt for a file or link answers EBADF.
int StagedFileSystem::Sync(int handle) {
  bool held =
      Find(handle) != nullptr || hostHandles_.contains(handle) || directories_.contains(handle);
  return held ? 0 : -EBADF;
}

int StagedFileSystem::Close(int handle) {
  // Closing a staged handle leaves the file and its host reader alone, since other handles or
  // names may still need them.
  if (handles_.erase(handle) > 0) return 0;
  if (auto it = directories_.find(handle); it != directories_.end()) {
    host_.Close(it->second.host);
    directories_.erase(it);
    return 0;
  }
  if (auto it = entries_.find(handle); it != entries_.end()) {
    if (it->second.host >= 0) host_.Close(it->second.host);
    entries_.erase(it);
    return 0;
  }
  // The number leaves the set before the host closes it, so the destructor does not close it a
  // second time even if this close reports an error.
  if (hostHandles_.erase(handle) > 0) return host_.Close(handle);
  return -EBADF;
}

int StagedFileSystem::ReadLockConflict(int handle, std::int64_t start, std::int64_t length) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) {
    return hostHandles_.contains(handle) ? host_.ReadLockConflict(handle, start, length) : -EBADF;
  }
  // A file made in memory is no other program's; a FIFO or device holds no record locks.
  const StagedFile& file = *staged->file;
  if (!file.fromHost || file.hostHandle < 0) return 0;
  // The question goes through the file's own reader, as the caller's staged number means nothing
  // to the host.
  return host_.ReadLockConflict(file.hostHandle, start, length);
}

int StagedFileSystem::WorkingDirectory(std::string* path) { return host_.WorkingDirectory(path); }
int StagedFileSystem::ShortWorkingDirectory(std::string* path) {
  return host_.ShortWorkingDirectory(path);
}

// Both names are in the one directory. staged_ and removed_ are touched only after the last
// possible refusal, so a refused rename leaves every name as it was.
int StagedFileSystem::RenameAt(int directory, const std::string& from, const std::string& to) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  const EntryKey fromKey{held->id, from};
  const EntryKey toKey{held->id, to};
  std::shared_ptr<StagedFile> file = StagedAt(fromKey);
  FileStatus status;
  if (!file) {
    if (int rc = StatusAt(directory, from, &status); rc < 0) return rc;
    if (int denied = probe_.MayChangeDirectoryAt(held->host, held->path); denied < 0) {
      return denied;
    }
    // A host file becomes a staged one without its bytes being read; they stay behind its reader
    // until something needs them.
    file = HostFile(*held, from, status);
  }
  bool replaces = StatusAt(directory, to, &status) == 0;
  if (replaces && status.isDirectory) return -EISDIR;
  // A source that was already staged skipped the question above, so the directory is asked about
  // here for both cases.
  if (int denied = probe_.MayChangeDirectoryAt(held->host, held->path); denied < 0) {
    return denied;
  }
  // A host file in the way may be one that another program keeps from being replaced.
  if (replaces && !StagedAt(toKey)) {
    if (int denied = probe_.MayReplaceAt(held->host, held->path, to); denied < 0) return denied;
  }
  // The old name is dealt with before the new one. When both are the same, the name is first
  // marked removed and then staged again, and so survives; the other order would lose it.
  staged_.erase(fromKey);
  removed_.insert(fromKey);
  staged_[toKey] = file;
  removed_.erase(toKey);
  Note(StagedChange::Kind::Rename, held->path + from, held->path + to);
  return 0;
}

int StagedFileSystem::RemoveAt(int directory, const std::string& name) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  const EntryKey key{held->id, name};
  FileStatus status;
  if (int rc = StatusAt(directory, name, &status); rc < 0) return rc;
  if (status.isDirectory) return -EISDIR;
  // Only a name that is still the host's is put to the probe. A staged one came from Create or
  // RenameAt, which have already asked about this directory.
  if (!StagedAt(key)) {
    if (int denied = probe_.MayChangeDirectoryAt(held->host, held->path); denied < 0) {
      return denied;
    }
  }
  staged_.erase(key);
  // Needed for a staged file too: if it had replaced a host file of the same name, that file would
  // otherwise show again. Handles still open keep the file's bytes usable.
  removed_.insert(key);
  Note(StagedChange::Kind::Remove, held->path + name);
  return 0;
}

int StagedFileSystem::SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                                      std::uint32_t group) {
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return -EBADF;
  FileStatus& status = staged->file->status;
  // Drops the file type bits, so 0100644 becomes 0644, and keeps setuid, setgid and sticky. The
  // change is to the status in memory and is not listed by Note.
  status.mode = mode & 07777;
  status.owner = owner;
  status.group = group;
  return 0;
}

int StagedFileSystem::Duplicate(int handle) {
  // A held directory: another handle of the host's directory, staged under the same one.
  if (const HeldDirectory* held = FindDirectory(handle)) {
    int host = host_.Duplicate(held->host);
    if (host < 0) return host;
    int duplicate = nextHandle_++;
    directories_[duplicate] = HeldDirectory{host, held->id, held->path};
    return duplicate;
  }
  StagedHandle* staged = Find(handle);
  if (staged == nullptr) return -EBADF;
  // The copy shares the file and starts at the same position, but each handle then moves on by its
  // own writes.
  StagedHandle copy = *staged;
  int duplicate = nextHandle_++;
  handles_[duplicate] = std::move(copy);
  return duplicate;
}

// No lock is taken on the host; each staged handle is simply granted one.
int StagedFileSystem::HoldWriteLock(int handle) { return Find(handle) == nullptr ? -EBADF : 0; }

// EOPNOTSUPP is what Linux answers to O_TMPFILE on a filesystem that lacks it, so a file is staged
// here only under a name.
int StagedFileSystem::OpenUnnamedAt(int, std::uint32_t) { return -EOPNOTSUPP; }

int StagedFileSystem::LinkHandleAt(int, int, const std::string&) { return -EOPNOTSUPP; }

void StagedFileSystem::SetTemporaryName(int, const std::string&) {}

std::uint32_t StagedFileSystem::UserId() { return host_.UserId(); }

bool StagedFileSystem::OverridesPermissions() { return host_.OverridesPermissions(); }

int StagedFileSystem::AclWriters(int handle, std::vector<AclWriter>* writers) {
  // Cleared before anything can fail, so no writers from an earlier call remain beside an error or
  // an empty list.
  writers->clear();
  if (const HeldDirectory* held = FindDirectory(handle))
    return host_.AclWriters(held->host, writers);
  if (hostHandles_.contains(handle)) return host_.AclWriters(handle, writers);
  const StagedHandle* staged = Find(handle);
  if (staged == nullptr) return -EBADF;
  // A file made or changed in memory has the access list of none.
  return staged->file->hostHandle >= 0 ? host_.AclWriters(staged->file->hostHandle, writers) : 0;
}

int StagedFileSystem::GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) {
  return host_.GroupMembers(group, users);
}

std::string StagedFileSystem::AccountName(bool group, std::uint32_t id) {
  return host_.AccountName(group, id);
}

// Not staged like the changes to files: the call goes straight to the host.
int StagedFileSystem::BecomeUser(std::uint32_t user, std::uint32_t group) {
  return host_.BecomeUser(user, group);
}

std::string StagedFileSystem::DriveRoot(char drive) { return host_.DriveRoot(drive); }

HostTraits StagedFileSystem::Traits() { return host_.Traits(); }

int StagedFileSystem::MayWriteAt(int directory, const std::string& name) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return -EBADF;
  return probe_.MayOpenAt(held->host, held->path, name, OpenRequest{FileAccess::Write});
}

int StagedFileSystem::MayChangeDirectoryAt(int directory) {
  const HeldDirectory* held = FindDirectory(directory);
  return held == nullptr ? -EBADF : probe_.MayChangeDirectoryAt(held->host, held->path);
}

// "D:/BBS/" starts at the root of drive D and goes on to BBS; a path without a letter, such as
// "/srv/bbs/", starts at the root of drive C. Each step goes through OpenEntryAt, so staged and
// removed names count, and a link on the way is refused with ELOOP.
int StagedFileSystem::HoldDirectory(const std::string& path) {
  const bool lettered = path.size() >= 3 && path[1] == ':' && path[2] == '/';
  int directory = OpenDriveRoot(lettered ? path[0] : 'C');
  for (const std::string& part : PartsOf(lettered ? path.substr(3) : path)) {
    if (directory < 0) return directory;
    FileStatus status;
    int entry = OpenEntryAt(directory, part, &status);
    // The entry has a host handle of its own, so its parent can go before the result is looked at,
    // and no way out of the loop leaves it open. A failed step is caught at the top of the next
    // round or returned at the end.
    Close(directory);
    if (entry >= 0 && !status.isDirectory) {
      Close(entry);
      return status.isSymlink ? -ELOOP : -ENOTDIR;
    }
    directory = entry;
  }
  return directory;
}

int StagedFileSystem::Open(const std::string& path, const OpenRequest& request) {
  const std::size_t slash = path.rfind('/');
  // The working directory is not consulted, so a bare name is not found. Otherwise the last slash
  // stays with the directory: "/a/b.dat" splits into "/a/" and "b.dat", and "/b.dat" leaves the
  // root itself.
  if (slash == std::string::npos) return -ENOENT;
  int directory = HoldDirectory(path.substr(0, slash + 1));
  if (directory < 0) return directory;
  int handle = OpenAt(directory, path.substr(slash + 1), request);
  Close(directory);
  return handle;
}

std::string StagedFileSystem::DirectoryPath(int directory) const {
  const HeldDirectory* held = FindDirectory(directory);
  return held == nullptr ? std::string() : held->path;
}

std::optional<std::string> StagedFileSystem::StagedContentsAt(int directory,
                                                              const std::string& name) {
  const HeldDirectory* held = FindDirectory(directory);
  if (held == nullptr) return std::nullopt;
  std::shared_ptr<StagedFile> file = StagedAt({held->id, name});
  FileStatus status;
  // The name may be another hard link to a file staged elsewhere, so the host is asked which file
  // it is. A removed name is left out, since the host would still find it.
  if (!file && !removed_.contains({held->id, name}) &&
      host_.StatusAt(held->host, name, &status) == 0) {
    auto it = byIdentity_.find({status.device, status.inode});
    if (it != byIdentity_.end()) file = it->second;
  }
  // A host file not staged gives no value, which differs from the empty string of a file emptied
  // in memory. One opened for writing but not yet changed is loaded here and gives the host's
  // bytes.
  if (!file || Load(*file) < 0) return std::nullopt;
  return file->bytes;
}

std::optional<std::string> StagedFileSystem::StagedContents(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  int directory = HoldDirectory(path.substr(0, slash + 1));
  // A directory that cannot be reached gives no value as well, so the caller cannot tell it from a
  // file that was not staged.
  if (directory < 0) return std::nullopt;
  std::optional<std::string> bytes = StagedContentsAt(directory, path.substr(slash + 1));
  Close(directory);
  return bytes;
}

}  // namespace orbendale
