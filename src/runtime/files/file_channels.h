// Numbered file channels: every file the run opens is open under a file number (1-255). Every
// open applies the DOS name rules, finds the file on the host by the walk of its DOS name
// (runtime/files/host_walk.h) and opens it relative to the directory the walk holds; output
// is buffered in blocks of 512 bytes, each written with one system write.
//
// Every open refuses with PathFileAccessError what the walk refuses (a link of another user
// that leads past what that user reaches), a file that is not the entry the walk found (changed
// meanwhile), and a file other than a plain file of one name (several names, a device, a FIFO,
// a socket) in a directory of a user other than root and the running user, unless it is that
// user's own: read or written in place, such a file could be another user's reached through
// that directory.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "runtime/files/byte_reader.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/held_handle.h"
#include "runtime/files/host_errors.h"
#include "runtime/files/host_walk.h"
#include "runtime/files/replacement_file.h"

namespace orbendale {

enum class ChannelMode { Output, Input, Records };

// What one open's walk found, kept for a caller that watches the run (the check): the name as
// asked; the error the name rules or the walk raised (0: none), why the walk refused it and
// where it stopped short; else the entry found, its directory held by a handle of its own.
struct WalkRecord {
  std::string name;
  HostStep step = HostStep::OpenInput;
  std::uint16_t error = 0;
  std::optional<DosPath> path;  // as normalised, where the name rules let it be
  WalkRefusalDetail refused;
  WalkStop stop;
  WalkedEntry entry;
};

constexpr int kMaxFileNumber = 255;
constexpr std::size_t kOutputBufferSize = 512;

struct TextChannel {
  int fileNumber = 0;
  ChannelMode mode = ChannelMode::Input;
  HeldHandle handle;
  std::string fullName;  // the normalised name, "C:\BBS\CALLS.BBS"
  std::string hostPath;  // where the walk found it, links taken: "/bbs/Calls.bbs"
  // The file's identity on the host: two names of one file (links) are one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  DeviceKind deviceKind = DeviceKind::Disk;
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  // Set at opening for output; the file keeps its old bytes until the first write-out.
  bool emptyFirst = true;
  std::unique_ptr<ByteReader> input;  // sequential input
  // Output that replaces the file whole (runtime/files/replacement_file.h): the bytes go to
  // its temporary file; handle then holds nothing.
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

  // Opens the board's instructions (DORVEX.CFG) for sequential input as OpenForInput does,
  // first deciding whose run this is on the file held and its directory, before any byte is
  // read (runtime/files/board_rights.h). To become another user, the run lets go of every
  // handle, becomes that user, and opens the name again by the walk as that user: a file
  // other than the one decided on is PathFileAccessError. A board that several accounts
  // control, or a user that cannot be become, is PathFileAccessError, nothing read.
  void OpenInstructions(int fileNumber, std::string_view name);
  // What OpenInstructions decided: whose run this is.
  const BoardRights& Rights() const { return rights_; }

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
  // Opens a file for output that CloseFile replaces whole, where the replacement's rules allow
  // (runtime/files/replacement_file.h). The existing file is first opened for writing as a
  // plain write would open it, so its refusal is the run's error (no write right at all:
  // PathFileAccessError; a FIFO without a reader: DeviceUnavailable at once); where it is not
  // replaced whole, the bytes go in place through that handle, as OpenForOutput's do.
  void OpenForReplacement(int fileNumber, std::string_view name);
  // Appends the bytes, unchanged; the line stays open.
  void WriteText(int fileNumber, std::string_view text);
  // Appends the bytes, then CR LF.
  void WriteLine(int fileNumber, std::string_view text);

  // Closes the file, whatever its mode, an output file after writing out its buffer; the
  // number is free afterwards even when that fails. A number that is not open is ignored.
  void CloseFile(int fileNumber);
  // Closes every open file as CloseFile does, in order of file number, except that a
  // replacement still open is abandoned (Replacement::Discard): the file it was to replace
  // stays as it was. When one fails, the error is raised with the files after it still open;
  // a second call closes those.
  void CloseAllFiles();

  bool IsOpen(int fileNumber) const;
  // The name rules, the file number and the walk: what every open does first. Raises the
  // refusal, as the step's, when the host cannot tell whether the file is there. Opens
  // nothing: the check asks it of a name the run stopped before.
  WalkedEntry Locate(int fileNumber, std::string_view name, HostStep step);
  // From here on every walk is added to walks (null: none kept).
  void KeepWalks(std::vector<WalkRecord>* walks) { walks_ = walks; }
  // Why the last open refused with PathFileAccessError by the rules of the walk; reason None
  // when it did not.
  const WalkRefusalDetail& LastRefusal() const { return refusal_; }

 private:
  struct Opened;
  // Adds the walk to walks_, when kept: the entry (null: the walk raised error), its
  // directory held again.
  void Keep(WalkRecord record, std::uint16_t error, const WalkedEntry* entry);
  // Opens the walked entry (OpenWalked) and applies the rule for files read or written in
  // place; a refusal is raised as the step's.
  void OpenLocated(Opened& opened, const OpenRequest& request, HostStep step);
  // Raises PathFileAccessError for a file that is not a plain file of one name in a
  // directory of another user, and not that user's own.
  void CheckInPlace(const Opened& opened);
  // The checks of an input open after the open itself, and the channel.
  void AddInput(int fileNumber, Opened& opened);
  // Raises PathFileAccessError for the board's instructions refused for rights.
  [[noreturn]] void RefuseInstructions(WalkRefusal reason, const Opened& opened);
  // Begins the replacement of the entry opened stands for (the old file open under
  // opened.file, or none where the walk found nothing) and adds its channel; false when the
  // old file is to be written in place instead. On success the old file is closed.
  bool AddReplacement(int fileNumber, Opened& opened);
  void CheckNewChannel(int fileNumber, const std::string& fullName) const;
  TextChannel& AddChannel(int fileNumber, ChannelMode mode, Opened& opened);
  TextChannel* Find(int fileNumber);
  TextChannel& Require(int fileNumber, ChannelMode mode);
  TextChannel& RequireOutput(int fileNumber);
  void Append(TextChannel& channel, std::string_view bytes);
  void WriteOut(TextChannel& channel);
  // Cuts the file if it is still to be emptied and writes the buffer; the error, or 0.
  ErrorCode WriteOutBuffer(TextChannel& channel);
  // Closes the file and frees its number, whatever the close reports; a replacement is
  // abandoned.
  void Drop(int fileNumber);
  // Commits or abandons a replacement channel and frees its number.
  void FinishReplacement(TextChannel& channel, bool commit);

  FileSystem& fileSystem_;
  std::map<int, TextChannel> channels_;
  WalkRefusalDetail refusal_;
  BoardRights rights_;
  std::vector<WalkRecord>* walks_ = nullptr;
};

}  // namespace orbendale
