/*
 * Keeps open host files under numbers 1 to 255 and turns host error codes into run errors. An open
 * checks the number, gets a handle and only then records a channel; sequential input also gets a
 * reader, stored separately under the same number. Reads, length and lock checks find the channel
 * by number and check its mode before using the handle. Closing removes channel and reader before
 * the host close, so a failed close still frees the number.
 */
#include "services/file_channels.h"

#include <algorithm>
#include <cerrno>

#include "services/run_error.h"

namespace orbendale {

// Buffered sequential reading of one input channel.
class FileChannels::InputReader final : public ByteReader {
 public:
  InputReader(FileSystem& fileSystem, int fileNumber, int handle)
      : fileSystem_(fileSystem), fileNumber_(fileNumber), handle_(handle) {}

  int fileNumber() const { return fileNumber_; }

  int Peek() override {
    if (position_ == size_ && !Refill()) return kEnd;
    // The cast keeps bytes from 0x80 up non-negative: 0xFF comes back as 255.
    return static_cast<unsigned char>(block_[position_]);
  }

  // Call only after a Peek that gave a byte: once position_ passes size_, the equality test in
  // Peek no longer triggers a refill.
  void Advance() override { ++position_; }

 private:
  // Replaces the used-up block with the next one; false means end of file. With full reads, a
  // 5000-byte file gives 4096 bytes, then 904, then 0.
  bool Refill() {
    std::int64_t n = fileSystem_.ReadAt(handle_, block_.data(), block_.size(), offset_);
    if (n < 0) RaiseRunError(n == -EACCES || n == -EAGAIN ? PermissionDenied : PathFileAccessError);
    offset_ += n;
    position_ = 0;
    size_ = static_cast<std::size_t>(n);
    return size_ > 0;
  }

  FileSystem& fileSystem_;
  int fileNumber_;
  int handle_;
  std::array<char, 4096> block_{};
  // Equal to size_ from the start, so the first Peek reads the first block.
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  // Where the next block starts in the file, not where the next byte to be read lies.
  std::int64_t offset_ = 0;
};

FileChannels::FileChannels(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

FileChannels::~FileChannels() {
  for (auto& channel : channels_) fileSystem_.Close(channel->handle);
}

void FileChannels::CheckNewNumber(int fileNumber) const {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) RaiseRunError(BadFileNameOrNumber);
  if (IsOpen(fileNumber)) RaiseRunError(FileAlreadyOpen);
}

void FileChannels::OpenForInput(int fileNumber, std::string_view name) {
  CheckNewNumber(fileNumber);
  if (name.empty()) RaiseRunError(BadFileNameOrNumber);
  std::string hostPath(name);
  int handle = fileSystem_.Open(hostPath, OpenRequest{FileAccess::Read});
  if (handle == -EACCES || handle == -EPERM || handle == -EISDIR)
    RaiseRunError(PathFileAccessError);
  // Every other failure of the open is reported as a missing file.
  if (handle < 0) RaiseRunError(FileNotFound);
  FileStatus status;
  bool refused = fileSystem_.Status(handle, &status) < 0 || status.isDirectory;
  bool locked = !refused && fileSystem_.ReadLockConflict(handle, 0, 0) == 1;
  if (refused || locked) {
    // No channel owns the handle yet, so it must be closed here before the error is raised.
    fileSystem_.Close(handle);
    RaiseRunError(locked ? PermissionDenied : PathFileAccessError);
  }
  AddChannel(fileNumber, ChannelMode::Input, handle, hostPath);
  readers_.push_back(std::make_unique<InputReader>(fileSystem_, fileNumber, handle));
}

void FileChannels::AddChannel(int fileNumber, ChannelMode mode, int handle,
                              const std::string& hostPath) {
  auto channel = std::make_unique<TextChannel>();
  channel->fileNumber = fileNumber;
  channel->mode = mode;
  channel->handle = handle;
  channel->hostPath = hostPath;
  channel->fullName = hostPath;
  channels_.push_back(std::move(channel));
}

void FileChannels::OpenForRecords(int fileNumber, std::string_view name) {
  CheckNewNumber(fileNumber);
  if (name.empty()) RaiseRunError(BadFileNameOrNumber);
  std::string hostPath(name);
  int handle = -ENOENT;
  // Asks for less access only after a refusal for rights or a read-only file system. A file that
  // may only be read fails with ReadWrite and Write, then opens with Read.
  for (FileAccess access : {FileAccess::ReadWrite, FileAccess::Write, FileAccess::Read}) {
    handle = fileSystem_.Open(hostPath, OpenRequest{access});
    if (handle == -ENOENT) {
      int created = fileSystem_.Open(hostPath, OpenRequest{FileAccess::Write, true, true});
      if (created == -ENOSPC || created == -EDQUOT) RaiseRunError(TooManyFiles);
      if (created == -ENOENT || created == -ENOTDIR) RaiseRunError(PathNotFound);
      // -EEXIST means the file appeared after the failed open, so it is simply opened again below.
      if (created < 0 && created != -EEXIST) RaiseRunError(PathFileAccessError);
      // The creating handle is write-only; closing it lets the file be reopened with the access
      // being tried.
      if (created >= 0) fileSystem_.Close(created);
      handle = fileSystem_.Open(hostPath, OpenRequest{access});
    }
    if (handle >= 0 || (handle != -EACCES && handle != -EPERM && handle != -EROFS)) break;
  }
  if (handle == -ENOENT || handle == -ENOTDIR) RaiseRunError(PathNotFound);
  if (handle < 0) RaiseRunError(PathFileAccessError);
  AddChannel(fileNumber, ChannelMode::Records, handle, hostPath);
}

std::int64_t FileChannels::Length(int fileNumber) {
  FileStatus status;
  if (fileSystem_.Status(Require(fileNumber, ChannelMode::Records).handle, &status) < 0) {
    RaiseRunError(PathFileAccessError);
  }
  return status.size;
}

void FileChannels::CheckNotLocked(int fileNumber, std::int64_t start, std::int64_t length) {
  int conflict =
      fileSystem_.ReadLockConflict(Require(fileNumber, ChannelMode::Records).handle, start, length);
  if (conflict == 1) RaiseRunError(PermissionDenied);
}

std::size_t FileChannels::ReadAt(int fileNumber, std::int64_t offset, char* buffer,
                                 std::size_t size) {
  std::int64_t n =
      fileSystem_.ReadAt(Require(fileNumber, ChannelMode::Records).handle, buffer, size, offset);
  if (n < 0) RaiseRunError(n == -EAGAIN || n == -EACCES ? PermissionDenied : PathFileAccessError);
  return static_cast<std::size_t>(n);
}

TextChannel& FileChannels::Require(int fileNumber, ChannelMode mode) {
  TextChannel* channel = Find(fileNumber);
  if (channel == nullptr) RaiseRunError(BadFileNameOrNumber);
  if (channel->mode != mode) RaiseRunError(BadFileMode);
  return *channel;
}

// The reader is held by pointer, so the reference stays good while other files are opened, until
// this number is closed.
ByteReader& FileChannels::Input(int fileNumber) {
  Require(fileNumber, ChannelMode::Input);
  for (auto& reader : readers_) {
    if (reader->fileNumber() == fileNumber) return *reader;
  }
  RaiseRunError(BadFileNameOrNumber);
}

void FileChannels::CloseFile(int fileNumber) {
  auto it = std::find_if(channels_.begin(), channels_.end(),
                         [&](const auto& channel) { return channel->fileNumber == fileNumber; });
  if (it == channels_.end()) return;
  // Copied out first, because the erase destroys the channel that holds it.
  int handle = (*it)->handle;
  channels_.erase(it);
  std::erase_if(readers_, [&](const auto& reader) { return reader->fileNumber() == fileNumber; });
  if (fileSystem_.Close(handle) < 0) RaiseRunError(DeviceIoError);
}

// Each pass removes a channel even when its close raises. If the second of three fails, the third
// stays open, and a further call closes just that one.
void FileChannels::CloseAllFiles() {
  while (!channels_.empty()) CloseFile(channels_.front()->fileNumber);
}

bool FileChannels::IsOpen(int fileNumber) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [&](const auto& channel) { return channel->fileNumber == fileNumber; });
}

TextChannel* FileChannels::Find(int fileNumber) {
  for (auto& channel : channels_) {
    if (channel->fileNumber == fileNumber) return channel.get();
  }
  return nullptr;
}

}  // namespace orbendale
