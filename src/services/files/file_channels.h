// Numbered file channels: every file the run opens is open under a file number (1-255). Every
// open applies the DOS name rules and finds the file on the host by its DOS name; output is
// buffered in blocks of 512 bytes, each written with one system write.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "services/files/byte_reader.h"
#include "services/files/dos_host_paths.h"
#include "services/files/host_errors.h"
#include "services/files/replacement_file.h"

namespace orbendale {

enum class ChannelMode { Output, Input, Records };

constexpr int kMaxFileNumber = 255;
constexpr std::size_t kOutputBufferSize = 512;

struct TextChannel {
  int fileNumber = 0;
  ChannelMode mode = ChannelMode::Input;
  int handle = -1;
  std::string fullName;  // the normalised name, "C:\BBS\CALLS.BBS"
  std::string hostPath;
  // The file's identity on the host: two names of one file (links) are one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  DeviceKind deviceKind = DeviceKind::Disk;
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  // Set at opening for output; the file keeps its old bytes until the first write-out.
  bool emptyFirst = true;
  std::unique_ptr<ByteReader> input;  // sequential input
  // Output that replaces the file whole: written to a temporary file, renamed over the
  // name when closed.
  std::unique_ptr<Replacement> replacement;
};

class FileChannels {
 public:
  explicit FileChannels(FileSystem& fileSystem);
  // Releases the handles still open without writing their buffers (CloseAllFiles writes).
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

  // Opens a file for output: an existing file is replaced (its old bytes stay until the
  // first block is written out), a missing one created.
  void OpenForOutput(int fileNumber, std::string_view name);
  // Opens a file for output that replaces it whole when it is closed, if it is a plain file
  // (ReplacesAtomically): the bytes go to a temporary file in the file's own directory,
  // which CloseFile flushes to disk and renames over it. Until then, and after any failure,
  // the file stays as it was. The existing file is first opened by the kernel for writing,
  // as a plain write would open it: a refusal is the run's error. A device, a FIFO (no
  // reader: DeviceUnavailable at once), a file of several names, one in a directory the run
  // may not write into or one whose owner cannot carry over is written in place through
  // that handle, as OpenForOutput does. A file with no write right at all is
  // PathFileAccessError, the read-only attribute. A missing file is created by the rename.
  void OpenForReplacement(int fileNumber, std::string_view name);
  // Appends the bytes, unchanged; the line stays open.
  void WriteText(int fileNumber, std::string_view text);
  // Appends the bytes, then CR LF.
  void WriteLine(int fileNumber, std::string_view text);

  // Closes the file, whatever its mode, an output file after writing out its buffer; the
  // number is free afterwards even when that fails. A number that is not open is ignored.
  void CloseFile(int fileNumber);
  // Closes every open file as CloseFile does, in order of file number, except that a
  // replacement still open is abandoned: its temporary file is removed and the file it was
  // to replace stays as it was. When one fails, the error is raised with the files after it
  // still open; a second call closes those.
  void CloseAllFiles();

  bool IsOpen(int fileNumber) const;

 private:
  struct Opened;
  // The name rules, the file number and the host path: what every open does first.
  // Raises the refusal, as the step's, when the host cannot tell whether the file is there.
  HostFile Locate(int fileNumber, std::string_view name, HostStep step) const;
  void OpenLocatedForOutput(int fileNumber, const HostFile& file);
  void TakeStatus(Opened& opened, HostStep step);
  // Creates the missing file by a replacement; false when its directory now holds an entry
  // of that name after all, which is then opened as an existing file.
  bool TryCreatingReplacement(int fileNumber, const HostFile& file);
  // Replaces the plain file open under opened.handle whole; false when it must be written in
  // place. On success the handle is closed and opened holds the temporary file's.
  bool TryAtomicReplacement(int fileNumber, Opened& opened);
  void AddReplacement(int fileNumber, const Opened& opened,
                      std::unique_ptr<Replacement> replacement);
  void CheckNewChannel(int fileNumber, const std::string& fullName) const;
  TextChannel& AddChannel(int fileNumber, ChannelMode mode, const Opened& opened);
  TextChannel* Find(int fileNumber);
  TextChannel& Require(int fileNumber, ChannelMode mode);
  TextChannel& RequireOutput(int fileNumber);
  void Append(TextChannel& channel, std::string_view bytes);
  void WriteOut(TextChannel& channel);
  // Cuts the file if it is still to be emptied and writes the buffer; the error, or 0.
  ErrorCode WriteOutBuffer(TextChannel& channel);
  // Closes the file and frees its number, whatever the close reports; a replacement's
  // temporary file is removed.
  void Drop(int fileNumber);
  // Commits or abandons a replacement channel and frees its number.
  void FinishReplacement(TextChannel& channel, bool commit);

  FileSystem& fileSystem_;
  std::map<int, TextChannel> channels_;
};

}  // namespace orbendale
