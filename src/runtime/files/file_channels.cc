#include "runtime/files/file_channels.h"

#include <algorithm>
#include <cerrno>

#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/walk_rules.h"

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
  WalkedEntry entry;
  HeldHandle file;
  FileStatus status;
};

FileChannels::FileChannels(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

// Only an error other than a RunError skips CloseAllFiles: every handle closes itself then,
// and a replacement still open goes as its destructor says.
FileChannels::~FileChannels() = default;

void FileChannels::CheckNewChannel(int fileNumber, const std::string& fullName) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseRunError(BadFileNameOrNumber);
  if (IsOpen(fileNumber)) RaiseRunError(FileAlreadyOpen);
  for (const auto& [number, channel] : channels_) {
    if (channel.fullName == fullName) RaiseRunError(FileAlreadyOpen);
  }
}

TextChannel& FileChannels::AddChannel(int fileNumber, ChannelMode mode, Opened& opened) {
  for (const auto& [number, channel] : channels_) {
    if (SameFile(FileStatus{.device = channel.device, .inode = channel.inode}, opened.status)) {
      RaiseRunError(FileAlreadyOpen);  // the same file under another name
    }
  }
  TextChannel& channel = channels_[fileNumber];
  channel.fileNumber = fileNumber;
  channel.mode = mode;
  channel.handle = std::move(opened.file);
  channel.fullName = opened.entry.fullName;
  channel.hostPath = opened.entry.HostPath();
  channel.device = opened.status.device;
  channel.inode = opened.status.inode;
  channel.deviceKind = KindOf(opened.status);
  return channel;
}

WalkedEntry FileChannels::Locate(int fileNumber, std::string_view name, HostStep step) {
  refusal_ = WalkRefusalDetail{};
  WalkRecord record;
  record.name = std::string(name);
  record.step = step;
  WalkedEntry entry;
  try {
    const DosPath& path =
        record.path.emplace(NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem_)));
    CheckNewChannel(fileNumber, path.FullName());
    entry = WalkDosPath(fileSystem_, path, step, &refusal_, &record.stop);
  } catch (const RunError& error) {
    Keep(std::move(record), error.id(), nullptr);
    throw;
  }
  Keep(std::move(record), 0, &entry);
  // Else a name spelled otherwise than the entry could make a second file of one DOS name.
  if (entry.statusError != 0) RaiseHostRefusal(step, entry.statusError);
  return entry;
}

void FileChannels::Keep(WalkRecord record, std::uint16_t error, const WalkedEntry* entry) {
  if (walks_ == nullptr) return;
  record.error = error;
  record.refused = refusal_;
  if (entry != nullptr) {
    record.entry.fullName = entry->fullName;
    record.entry.directory = HeldHandle(fileSystem_, fileSystem_.Duplicate(entry->directory.Get()));
    record.entry.directoryPath = entry->directoryPath;
    record.entry.directoryStatus = entry->directoryStatus;
    record.entry.name = entry->name;
    record.entry.exists = entry->exists;
    record.entry.status = entry->status;
    record.entry.statusError = entry->statusError;
    record.entry.hostPath = entry->hostPath;
  }
  walks_->push_back(std::move(record));
}

void FileChannels::OpenLocated(Opened& opened, const OpenRequest& request, HostStep step) {
  int rc = OpenWalked(fileSystem_, opened.entry, request, &opened.file, &opened.status, &refusal_);
  if (rc < 0) RaiseHostRefusal(step, -rc);
}

void FileChannels::CheckInPlace(const Opened& opened) {
  if (ReplacesAtomically(opened.status) || opened.status.isDirectory ||
      MayWriteInPlace(opened.entry, opened.status, fileSystem_.UserId())) {
    return;
  }
  refusal_ = WalkRefusalDetail{WalkRefusal::InPlaceOwner,
                               opened.entry.HostPath(),
                               opened.status.owner,
                               opened.entry.directoryStatus.owner,
                               false,
                               {}};
  RaiseRunError(PathFileAccessError);
}

void FileChannels::OpenForInput(int fileNumber, std::string_view name) {
  Opened opened{Locate(fileNumber, name, HostStep::OpenInput), {}, {}};
  // A FIFO with no writer does not hold the run up: it reads as an empty file.
  OpenLocated(opened, OpenRequest{.access = FileAccess::Read}, HostStep::OpenInput);
  AddInput(fileNumber, opened);
}

void FileChannels::AddInput(int fileNumber, Opened& opened) {
  if (opened.status.isDirectory) RaiseHostRefusal(HostStep::OpenInput, EISDIR);
  CheckInPlace(opened);
  if (LockConflict(fileSystem_, opened.file.Get(), 0, 0)) RaiseRunError(kLockConflictError);
  TextChannel& channel = AddChannel(fileNumber, ChannelMode::Input, opened);
  channel.input =
      std::make_unique<InputReader>(fileSystem_, channel.handle.Get(), channel.deviceKind);
}

void FileChannels::OpenInstructions(int fileNumber, std::string_view name) {
  Opened held{Locate(fileNumber, name, HostStep::OpenInput), {}, {}};
  OpenLocated(held, OpenRequest{.access = FileAccess::Read}, HostStep::OpenInput);
  rights_ = DecideBoardRights(fileSystem_, held.file.Get(), held.status, held.entry.directory.Get(),
                              held.entry.directoryStatus);
  if (rights_.kind == BoardRightsKind::Refuse)
    RefuseInstructions(WalkRefusal::SharedInstructions, held);
  if (rights_.kind == BoardRightsKind::Own) return AddInput(fileNumber, held);
  // Nothing opened with the old rights stays open past the change.
  const FileStatus decided = held.status;
  held.file.Close();
  held.entry.directory.Close();
  if (fileSystem_.BecomeUser(rights_.user, rights_.group) < 0) {
    RefuseInstructions(WalkRefusal::NoUserChange, held);
  }
  Opened opened{Locate(fileNumber, name, HostStep::OpenInput), {}, {}};
  OpenLocated(opened, OpenRequest{.access = FileAccess::Read}, HostStep::OpenInput);
  if (!SameFile(opened.status, decided)) {
    refusal_ = WalkRefusalDetail{WalkRefusal::Mismatch,
                                 opened.entry.HostPath(),
                                 opened.status.owner,
                                 decided.owner,
                                 false,
                                 {}};
    RaiseRunError(PathFileAccessError);
  }
  AddInput(fileNumber, opened);
}

void FileChannels::RefuseInstructions(WalkRefusal reason, const Opened& opened) {
  refusal_ = WalkRefusalDetail{reason,
                               opened.entry.HostPath(),
                               opened.status.owner,
                               opened.entry.directoryStatus.owner,
                               false,
                               rights_};
  RaiseRunError(PathFileAccessError);
}

ByteReader& FileChannels::Input(int fileNumber) {
  return *Require(fileNumber, ChannelMode::Input).input;
}

void FileChannels::OpenForRecords(int fileNumber, std::string_view name) {
  Opened opened{Locate(fileNumber, name, HostStep::OpenRecords), {}, {}};
  if (!opened.entry.exists) {
    // Missing: created empty, closed, and opened again as the file just made.
    OpenLocated(opened, OpenRequest{FileAccess::Write, true, true}, HostStep::CreateRecords);
    opened.file.Close();
    opened.entry.exists = true;
    opened.entry.status = opened.status;
  }
  // Where an open declares what others may do meanwhile, a board that holds its user file
  // open refuses the run's write access for sharing, not its reading.
  const bool sharingByOpen = fileSystem_.Traits().sharingByOpen;
  int rc = -ENOENT;
  for (FileAccess access : {FileAccess::ReadWrite, FileAccess::Write, FileAccess::Read}) {
    rc = OpenWalked(fileSystem_, opened.entry, OpenRequest{.access = access}, &opened.file,
                    &opened.status, &refusal_);
    // Refused for want of rights, or for sharing: the next access asks for less.
    if (rc == 0) break;
    bool shared =
        sharingByOpen && ErrorForHostRefusal(HostStep::OpenRecords, -rc) == kLockConflictError;
    if (!shared && !RefusesAccess(HostStep::OpenRecords, -rc)) break;
  }
  if (rc < 0) RaiseHostRefusal(HostStep::OpenRecords, -rc);
  CheckInPlace(opened);
  AddChannel(fileNumber, ChannelMode::Records, opened);
}

std::int64_t FileChannels::Length(int fileNumber) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  FileStatus status;
  if (int rc = fileSystem_.Status(channel.handle.Get(), &status); rc < 0) {
    RaiseHostRefusal(HostStep::Read, -rc, channel.deviceKind);
  }
  return status.size;
}

void FileChannels::CheckNotLocked(int fileNumber, std::int64_t start, std::int64_t length) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  if (LockConflict(fileSystem_, channel.handle.Get(), start, length)) {
    RaiseRunError(kLockConflictError);
  }
}

std::size_t FileChannels::ReadAt(int fileNumber, std::int64_t offset, char* buffer,
                                 std::size_t size) {
  TextChannel& channel = Require(fileNumber, ChannelMode::Records);
  std::int64_t n = fileSystem_.ReadAt(channel.handle.Get(), buffer, size, offset);
  if (n < 0) RaiseHostRefusal(HostStep::Read, static_cast<int>(-n), channel.deviceKind);
  return static_cast<std::size_t>(n);
}

void FileChannels::OpenForOutput(int fileNumber, std::string_view name) {
  Opened opened{Locate(fileNumber, name, HostStep::OpenOutput), {}, {}};
  // The existing file is opened from its start and not yet cut: see WriteOut.
  const bool create = !opened.entry.exists;
  OpenLocated(opened, OpenRequest{.access = FileAccess::Write, .create = create},
              create ? HostStep::CreateOutput : HostStep::OpenOutput);
  CheckInPlace(opened);
  AddChannel(fileNumber, ChannelMode::Output, opened);
}

void FileChannels::OpenForReplacement(int fileNumber, std::string_view name) {
  Opened opened{Locate(fileNumber, name, HostStep::OpenOutput), {}, {}};
  if (!opened.entry.exists) {
    AddReplacement(fileNumber, opened);
    return;
  }
  // The kernel opens the entry for writing as a plain write would, with the same rules for
  // rights; nothing is cut yet, and nothing waits for a FIFO reader.
  OpenLocated(opened, OpenRequest{.access = FileAccess::Write}, HostStep::OpenOutput);
  // No write right for anybody: the DOS read-only attribute, which binds root as well.
  if ((opened.status.mode & 0222) == 0) RaiseRunError(PathFileAccessError);
  if (ReplacesAtomically(opened.status) && AddReplacement(fileNumber, opened)) return;
  CheckInPlace(opened);
  AddChannel(fileNumber, ChannelMode::Output, opened);
}

bool FileChannels::AddReplacement(int fileNumber, Opened& opened) {
  const bool hadOld = opened.entry.exists;
  std::unique_ptr<Replacement> replacement;
  int rc = BeginReplacement(fileSystem_, opened.entry, hadOld ? &opened.status : nullptr,
                            &replacement, &refusal_);
  if (hadOld && WritesInPlaceInstead(rc)) return false;
  if (rc < 0) RaiseHostRefusal(HostStep::CreateOutput, -rc);
  opened.file.Close();  // the old file's, if any
  if (!hadOld) opened.status = FileStatus{};
  // The channel stands for the file it replaces: a second open of that file is refused.
  TextChannel& channel = AddChannel(fileNumber, ChannelMode::Output, opened);
  channel.emptyFirst = false;  // a new file: nothing old to discard
  channel.replacement = std::move(replacement);
  return true;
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
    int rc =
        channel.deviceKind == DeviceKind::Disk ? fileSystem_.Truncate(channel.handle.Get(), 0) : 0;
    if (rc < 0) return ErrorForHostRefusal(HostStep::Write, -rc, channel.deviceKind);
  }
  if (offered == 0) return ErrorCode{0};
  const int handle = channel.replacement ? channel.replacement->File() : channel.handle.Get();
  std::int64_t taken = fileSystem_.Write(handle, channel.buffer.data(), offered);
  if (taken < 0)
    return ErrorForHostRefusal(HostStep::Write, static_cast<int>(-taken), channel.deviceKind);
  return static_cast<std::size_t>(taken) < offered ? kShortWriteError : ErrorCode{0};
}

void FileChannels::Drop(int fileNumber) {
  auto it = channels_.find(fileNumber);
  if (it == channels_.end()) return;
  channels_.erase(it);
}

void FileChannels::FinishReplacement(TextChannel& channel, bool commit) {
  const std::unique_ptr<Replacement> replacement = std::move(channel.replacement);
  channels_.erase(channel.fileNumber);
  if (commit) {
    if (int rc = replacement->Commit(); rc < 0) RaiseHostRefusal(HostStep::Sync, -rc);
  } else if (int rc = replacement->Discard(); rc < 0) {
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
  HeldHandle file = std::move(channel->handle);
  DeviceKind device = channel->deviceKind;
  channels_.erase(fileNumber);
  if (int rc = file.Close(); rc < 0) RaiseHostRefusal(HostStep::Close, -rc, device);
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
