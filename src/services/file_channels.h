// Numbered file channels: every file the run opens is open under a file number (1-255).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "services/byte_reader.h"

namespace orbendale {

enum class ChannelMode { Output, Input, Records };

constexpr int kMaxFileNumber = 255;
constexpr std::size_t kOutputBufferSize = 512;

struct TextChannel {
  int fileNumber = 0;
  ChannelMode mode = ChannelMode::Input;
  int handle = -1;
  std::string fullName;  // the normalised name, to refuse a second channel on one file
  std::string hostPath;
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  bool emptyFirst = true;
};

class FileChannels {
 public:
  explicit FileChannels(FileSystem& fileSystem);
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Opens an existing file for sequential input: FileNotFound when it does not exist,
  // PathFileAccessError when access is refused, PermissionDenied when another program
  // holds it locked.
  void OpenForInput(int fileNumber, std::string_view name);

  // The sequential input of a file open for input.
  ByteReader& Input(int fileNumber);

  // Opens a file for record access, for reading and writing if the system allows, else for
  // writing only, else for reading only. A missing file is created empty first.
  void OpenForRecords(int fileNumber, std::string_view name);
  // The length of a file open for record access, in bytes.
  std::int64_t Length(int fileNumber);
  // Fails with PermissionDenied when another program holds a lock on part of the range.
  void CheckNotLocked(int fileNumber, std::int64_t start, std::int64_t length);
  // Reads up to size bytes at the offset; returns the count read, 0 at the end of the file.
  std::size_t ReadAt(int fileNumber, std::int64_t offset, char* buffer, std::size_t size);

  // Closes the file, whatever its mode; a number that is not open is ignored.
  void CloseFile(int fileNumber);
  void CloseAllFiles();

  bool IsOpen(int fileNumber) const;

 private:
  class InputReader;
  TextChannel* Find(int fileNumber);
  TextChannel& Require(int fileNumber, ChannelMode mode);
  void AddChannel(int fileNumber, ChannelMode mode, int handle, const std::string& hostPath);
  void CheckNewNumber(int fileNumber) const;

  FileSystem& fileSystem_;
  std::vector<std::unique_ptr<TextChannel>> channels_;
  std::vector<std::unique_ptr<InputReader>> readers_;
};

}  // namespace orbendale
