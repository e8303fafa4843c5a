#include "services/files/file_channels.h"

#include <algorithm>
#include <cerrno>

#include "services/errors/run_error.h"
#include "services/files/dos_host_paths.h"

namespace orbendale {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kInputBlockSize = 4096;

// Another program holds a lock that conflicts with reading the range. A host that cannot
// tell (no lock support) has none.
bool LockConflict(FileSystem& fileSystem, int handle, std::int64_t start, std::int64_t length) {
  int rc = fileSystem.ReadLockConflict(handle, start, length);
  return rc == 1 || (rc < 0 && ErrorForHostRefusal(HostStep::Lock, -rc) == kLockConflictError);
}

DeviceKind KindOf(const FileStatus& status) {
  return status.isRegular || status.isDirectory ? DeviceKind::Disk : DeviceKind::Character;
}

// Buffered sequential reading of one input channel.
class InputReader final : public ByteReader {
 public:
  InputReader(FileSystem& fileSystem, int handle, DeviceKind device)
      : fileSystem_(fileSystem), handle_(handle), device_(device) {}

  int Peek() override {
    if (position_ == size_ && !Refill()) return kEnd;
    return static_cast<unsigned char>(block_[position_]);
  }

  void Advance() override { ++position_; }

 private:
  bool Refill() {
    std::int64_t n = fileSystem_.ReadAt(handle_, block_.data(), block_.size(), offset_);
    if (n < 0) RaiseHostRefusal(HostStep::Read, static_cast<int>(-n), device_);
    offset_ += n;
    position_ = 0;
    size_ = static_cast<std::size_t>(n);
    return size_ > 0;
  }

  FileSystem& fileSystem_;
  int handle_;
  DeviceKind device_;
  std::array<char, kInputBlockSize> block_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  std::int64_t offset_ = 0;
};

}  // namespace

// A file the host has opened, before it becomes a channel.
struct FileChannels::Opened {
  HostFile file;
  int handle = -1;
  FileStatus status;
};

FileChannels::FileChannels(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

// The status of a file just opened; a refusal closes it and is raised as the step's.
void FileChannels::TakeStatus(Opened& opened, HostStep step) {
  if (int rc = fileSystem_.Status(opened.handle, &opened.status); rc < 0) {
    fileSystem_.Close(opened.handle);
    RaiseHostRefusal(step, -rc);
  }
}

// Only an error other than a RunError skips CloseAllFiles: a replacement still open then
// leaves the old file as it is and no temporary file behind.
FileChannels::~FileChannels() {
  for (auto& [number, channel] : channels_) {
    if (channel.replacement) {
      DiscardReplacement(fileSystem_, channel.handle, *channel.replacement);
    } else {
      fileSystem_.Close(channel.handle);
    }
  }
}

void FileChannels::CheckNewChannel(int fileNumber, const std::string& fullName) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseRunError(BadFileNameOrNumber);
  if (IsOpen(fileNumber)) RaiseRunError(FileAlreadyOpen);
  for (const auto& [number, channel] : channels_) {
    if (channel.fullName == fullName) RaiseRunError(FileAlreadyOpen);
  }
}

TextChannel& FileChannels::AddChannel(int fileNumber, ChannelMode mode, const Opened& opened) {
  for (const auto& [number, channel] : channels_) {
    if (channel.device == opened.status.device && channel.inode == opened.status.inode) {
      fileSystem_.Close(opened.handle);
      RaiseRunError(FileAlreadyOpen);  // the same file under another name
    }
  }
  TextChannel& channel = channels_[fileNumber];
  channel.fileNumber = fileNumber;
  channel.mode = mode;
  channel.handle = opened.handle;
  channel.fullName = opened.file.fullName;
  channel.hostPath = opened.file.hostPath;
  channel.device = opened.status.device;
  channel.inode = opened.status.inode;
  channel.deviceKind = KindOf(opened.status);
  return channel;
}

HostFile FileChannels::Locate(int fileNumber, std::string_view name, HostStep step) const {
  DosPath path = NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem_));
  CheckNewChannel(fileNumber, path.FullName());
  HostFile file = ResolveHostPath(fileSystem_, path);
  // Else a name spelled otherwise than the entry could make a second file of one DOS name.
  if (file.statusError != 0) RaiseHostRefusal(step, file.statusError);
  return file;
}

void FileChannels::OpenForInput(int fileNumber, std::string_view name) {
  Opened opened;
  opened.file = Locate(fileNumber, name, HostStep::OpenInput);
  // A FIFO with no writer does not hold the run up: it reads as an empty file.
  opened.handle = fileSystem_.Open(opened.file.hostPath,
                                   OpenRequest{.access = FileAccess::Read, .nonBlocking = true});
  if (opened.handle < 0) RaiseHostRefusal(HostStep::OpenInput, -opened.handle);
  int rc = fileSystem_.Status(opened.handle, &opened.status);
  bool locked =
      rc == 0 && !opened.status.isDirectory && LockConflict(fileSystem_, opened.handle, 0, 0);
  if (rc < 0 || opened.status.isDirectory || locked) {
    fileSystem_.Close(opened.handle);
    if (locked) RaiseRunError(kLockConflictError);
    RaiseHostRefusal(HostStep::OpenInput, rc < 0 ? -rc : EISDIR);
  }
  TextChannel& channel = AddChannel(fileNumber, ChannelMode::Input, opened);
  channel.input = std::make_unique<InputReader>(fileSystem_, channel.handle, channel.deviceKind);
}

ByteReader& FileChannels::Input(int fileNumber) {
  return *Require(fileNumber, ChannelMode::Input).input;
}

void FileChannels::OpenForRecords(int fileNumber, std::string_view name) {
  Opened opened;
  opened.file = Locate(fileNumber, name, HostStep::OpenRecords);
  const std::string& hostPath = opened.file.hostPath;
  // Where an open declares what others may do meanwhile, a board that holds its user file
  // open refuses the run's write access for sharing, not its reading.
  const bool sharingByOpen = fileSystem_.Traits().sharingByOpen;
  int handle = -ENOENT;
  for (FileAccess access : {FileAccess::ReadWrite, FileAccess::Write, FileAccess::Read}) {
    const OpenRequest request{.access = access, .nonBlocking = true};
    handle = fileSystem_.Open(hostPath, request);
    if (handle == -ENOENT) {
      // Missing: created empty, closed, and opened again.
      int created = fileSystem_.Open(hostPath, OpenRequest{FileAccess::Write, true, true});
      if (created < 0 && created != -EEXIST) RaiseHostRefusal(HostStep::CreateRecords, -created);
      if (created >= 0) fileSystem_.Close(created);
      handle = fileSystem_.Open(hostPath, request);
    }
    // Refused for want of rights, or for sharing: the next access asks for less.
    if (handle >= 0) break;
    bool shared =
        sharingByOpen && ErrorForHostRefusal(HostStep::OpenRecords, -handle) == kLockConflictError;
    if (!shared && !RefusesAccess(HostStep::OpenRecords, -handle)) break;
  }
  if (handle < 0) RaiseHostRefusal(HostStep::OpenRecords, -handle);
  opened.handle = handle;
  TakeStatus(opened, HostStep::OpenRecords);
  AddChannel(fileNumber, ChannelMode::Records, opened);
}

std::int64_t FileChannels::Length(int fileNumber) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  FileStatus status;
  if (int rc = fileSystem_.Status(channel.handle, &status); rc < 0) {
    RaiseHostRefusal(HostStep::Read, -rc, channel.deviceKind);
  }
  return status.size;
}

void FileChannels::CheckNotLocked(int fileNumber, std::int64_t start, std::int64_t length) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  if (LockConflict(fileSystem_, channel.handle, start, length)) RaiseRunError(kLockConflictError);
}

std::size_t FileChannels::ReadAt(int fileNumber, std::int64_t offset, char* buffer,
                                 std::size_t size) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  std::int64_t n = fileSystem_.ReadAt(channel.handle, buffer, size, offset);
  if (n < 0) RaiseHostRefusal(HostStep::Read, static_cast<int>(-n), channel.deviceKind);
  return static_cast<std::size_t>(n);
}

void FileChannels::OpenForOutput(int fileNumber, std::string_view name) {
  OpenLocatedForOutput(fileNumber, Locate(fileNumber, name, HostStep::OpenOutput));
}

void FileChannels::OpenForReplacement(int fileNumber, std::string_view name) {
  HostFile file = Locate(fileNumber, name, HostStep::OpenOutput);
  FileStatus named;
  int namedRc = fileSystem_.PathStatus(file.hostPath, false, &named);
  if (namedRc == -ENOENT && TryCreatingReplacement(fileNumber, file)) {
    return;
  }
  // The kernel opens the name as a shell redirect would, with the same rules for links,
  // rights and shared directories; nothing is cut yet, and nothing waits for a FIFO reader.
  Opened opened;
  opened.file = file;
  opened.handle = fileSystem_.Open(
      file.hostPath, OpenRequest{FileAccess::Write, true, false, 0666, /*nonBlocking=*/true});
  if (opened.handle < 0) RaiseHostRefusal(HostStep::OpenOutput, -opened.handle);
  TakeStatus(opened, HostStep::OpenOutput);
  // No write right for anybody: the DOS read-only attribute, which binds root as well.
  if ((opened.status.mode & 0222) == 0) {
    fileSystem_.Close(opened.handle);
    RaiseRunError(PathFileAccessError);
  }
  // The host opened another file than the entry the lookup found (a name the host matches
  // otherwise, or a swap meanwhile): that file is written in place, never renamed over.
  bool sameEntry = namedRc != 0 || named.isSymlink ||
                   (named.device == opened.status.device && named.inode == opened.status.inode);
  if (sameEntry && ReplacesAtomically(opened.status) && TryAtomicReplacement(fileNumber, opened)) {
    return;
  }
  AddChannel(fileNumber, ChannelMode::Output, opened);
}

bool FileChannels::TryCreatingReplacement(int fileNumber, const HostFile& file) {
  auto replacement = std::make_unique<Replacement>();
  if (int rc = HoldDirectoryFor(fileSystem_, file.hostPath, replacement.get()); rc < 0) {
    RaiseHostRefusal(HostStep::CreateOutput, -rc);
  }
  // Still nothing of that name in the directory now held: the rename creates the file. An
  // entry there now is opened as any existing file is.
  FileStatus there;
  if (fileSystem_.StatusAt(replacement->directory, replacement->targetName, &there) != -ENOENT) {
    DiscardReplacement(fileSystem_, -1, *replacement);
    return false;
  }
  RemoveStaleTemporaries(fileSystem_, *replacement);
  int handle = BeginReplacement(fileSystem_, replacement.get());
  if (handle < 0) {
    DiscardReplacement(fileSystem_, -1, *replacement);
    RaiseHostRefusal(HostStep::CreateOutput, -handle);
  }
  AddReplacement(fileNumber, Opened{file, handle, FileStatus{}}, std::move(replacement));
  return true;
}

bool FileChannels::TryAtomicReplacement(int fileNumber, Opened& opened) {
  // The directory the file really lies in, held from here on: a directory or link changed
  // above it meanwhile leads nowhere the replacement goes. When the file's entry there is no
  // longer the opened file, it is written in place through the handle the kernel opened.
  auto replacement = std::make_unique<Replacement>();
  if (HoldDirectoryOf(fileSystem_, opened.handle, opened.status, replacement.get()) < 0) {
    return false;
  }
  replacement->hadOld = true;
  replacement->old = opened.status;
  RemoveStaleTemporaries(fileSystem_, *replacement);
  int handle = BeginReplacement(fileSystem_, replacement.get());
  if (handle < 0) DiscardReplacement(fileSystem_, -1, *replacement);
  // A directory the run may not write into, or an owner that cannot carry over: in place.
  if (handle < 0 && RefusesAccess(HostStep::CreateOutput, -handle)) return false;
  fileSystem_.Close(opened.handle);
  if (handle < 0) RaiseHostRefusal(HostStep::CreateOutput, -handle);
  opened.handle = handle;
  AddReplacement(fileNumber, opened, std::move(replacement));
  return true;
}

void FileChannels::AddReplacement(int fileNumber, const Opened& opened,
                                  std::unique_ptr<Replacement> replacement) {
  try {
    // The channel stands for the file it replaces: a second open of that file is refused.
    TextChannel& channel = AddChannel(fileNumber, ChannelMode::Output, opened);
    channel.emptyFirst = false;  // a new file: nothing old to discard
    channel.replacement = std::move(replacement);
  } catch (const RunError&) {
    DiscardReplacement(fileSystem_, -1, *replacement);
    throw;
  }
}

void FileChannels::OpenLocatedForOutput(int fileNumber, const HostFile& file) {
  Opened opened;
  opened.file = file;
  // The existing file is opened from its start and not yet cut: see WriteOut.
  HostStep step = HostStep::OpenOutput;
  const OpenRequest request{.access = FileAccess::Write, .nonBlocking = true};
  opened.handle = fileSystem_.Open(opened.file.hostPath, request);
  if (opened.handle == -ENOENT) {
    step = HostStep::CreateOutput;
    OpenRequest create = request;
    create.create = true;
    opened.handle = fileSystem_.Open(opened.file.hostPath, create);
  }
  if (opened.handle < 0) RaiseHostRefusal(step, -opened.handle);
  TakeStatus(opened, step);
  AddChannel(fileNumber, ChannelMode::Output, opened);
}

TextChannel& FileChannels::RequireOutput(int fileNumber) {
  TextChannel* channel = Find(fileNumber);
  if (channel == nullptr) RaiseRunError(BadFileNameOrNumber);  // 0, above 255, or not open
  if (channel->mode != ChannelMode::Output) RaiseRunError(BadFileMode);
  return *channel;
}

void FileChannels::WriteText(int fileNumber, std::string_view text) {
  Append(RequireOutput(fileNumber), text);
}

void FileChannels::WriteLine(int fileNumber, std::string_view text) {
  TextChannel& channel = RequireOutput(fileNumber);
  Append(channel, text);
  Append(channel, kLineEnd);
}

void FileChannels::Append(TextChannel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    // A full buffer is written out only when another byte arrives.
    if (channel.fill == kOutputBufferSize) WriteOut(channel);
    std::size_t count = std::min(bytes.size(), kOutputBufferSize - channel.fill);
    std::copy_n(bytes.data(), count, channel.buffer.data() + channel.fill);
    channel.fill += count;
    bytes.remove_prefix(count);
  }
}

void FileChannels::WriteOut(TextChannel& channel) {
  ErrorCode code = WriteOutBuffer(channel);
  if (code == 0) return;
  // A full disk closes the file: the end of the run has nothing more to write to it.
  if (code == DiskFull) Drop(channel.fileNumber);
  RaiseRunError(code);
}

ErrorCode FileChannels::WriteOutBuffer(TextChannel& channel) {
  std::size_t offered = channel.fill;
  channel.fill = 0;  // whatever happens, these bytes are not offered again
  if (channel.emptyFirst) {
    channel.emptyFirst = false;
    // The old contents go now, at the first write-out. A device has no length to cut.
    int rc = channel.deviceKind == DeviceKind::Disk ? fileSystem_.Truncate(channel.handle, 0) : 0;
    if (rc < 0) return ErrorForHostRefusal(HostStep::Write, -rc, channel.deviceKind);
  }
  if (offered == 0) return ErrorCode{0};
  std::int64_t taken = fileSystem_.Write(channel.handle, channel.buffer.data(), offered);
  if (taken < 0)
    return ErrorForHostRefusal(HostStep::Write, static_cast<int>(-taken), channel.deviceKind);
  return static_cast<std::size_t>(taken) < offered ? kShortWriteError : ErrorCode{0};
}

void FileChannels::Drop(int fileNumber) {
  auto it = channels_.find(fileNumber);
  if (it == channels_.end()) return;
  if (it->second.replacement) {
    DiscardReplacement(fileSystem_, it->second.handle, *it->second.replacement);
  } else {
    fileSystem_.Close(it->second.handle);
  }
  channels_.erase(it);
}

void FileChannels::FinishReplacement(TextChannel& channel, bool commit) {
  int handle = channel.handle;
  Replacement replacement = std::move(*channel.replacement);
  channels_.erase(channel.fileNumber);
  if (commit) {
    if (int rc = CommitReplacement(fileSystem_, handle, replacement); rc < 0) {
      RaiseHostRefusal(HostStep::Sync, -rc);
    }
  } else if (int rc = DiscardReplacement(fileSystem_, handle, replacement); rc < 0) {
    RaiseHostRefusal(HostStep::Close, -rc);
  }
}

void FileChannels::CloseFile(int fileNumber) {
  TextChannel* channel = Find(fileNumber);
  if (channel == nullptr) return;
  if (channel->mode == ChannelMode::Output) {
    if (ErrorCode code = WriteOutBuffer(*channel); code != 0) {
      // The failing file is closed and freed, so it is never tried a second time.
      Drop(fileNumber);
      RaiseRunError(code);
    }
    if (channel->replacement) return FinishReplacement(*channel, true);
  }
  int handle = channel->handle;
  DeviceKind device = channel->deviceKind;
  channels_.erase(fileNumber);
  if (int rc = fileSystem_.Close(handle); rc < 0) RaiseHostRefusal(HostStep::Close, -rc, device);
}

void FileChannels::CloseAllFiles() {
  while (!channels_.empty()) {
    TextChannel& channel = channels_.begin()->second;
    if (channel.replacement) {
      FinishReplacement(channel, false);
    } else {
      CloseFile(channel.fileNumber);
    }
  }
}

bool FileChannels::IsOpen(int fileNumber) const { return channels_.contains(fileNumber); }

TextChannel* FileChannels::Find(int fileNumber) {
  auto it = channels_.find(fileNumber);
  return it == channels_.end() ? nullptr : &it->second;
}

TextChannel& FileChannels::Require(int fileNumber, ChannelMode mode) {
  TextChannel* channel = Find(fileNumber);
  if (channel == nullptr) RaiseRunError(BadFileNameOrNumber);
  if (channel->mode != mode) RaiseRunError(BadFileMode);
  return *channel;
}

}  // namespace orbendale
