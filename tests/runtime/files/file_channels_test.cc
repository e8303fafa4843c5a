/*
 * Drives FileChannels, a set of numbered open files, against the in-memory file system and checks
 * the stored bytes, the host calls made and the errors raised. Output collects in a 512-byte
 * buffer that goes out when one more byte arrives or the file is closed, so a host's write error
 * can appear in WriteText as well as in CloseFile. Faults are injected by operation and path; they
 * must be set before the call they should hit, but after an open that has to succeed. The refusal
 * tables near the end pair host error codes with the errors expected for them.
 */
#include "runtime/files/file_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "host/host_errno.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/line_input.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// A 142-byte bulletin line: colour codes and box characters.
std::string LongLine() {
  // The first piece has 4 bytes and each round adds 6, so the loop ends at 4 + 23 * 6 = 142.
  // resize then cuts back to 138, and the last 4 bytes bring the line to 142 again.
  std::string line = "@0F\xBA";
  while (line.size() < 138) line += "@0E\xDB\xDB\xDB";
  line.resize(138, '\xDB');
  line += "@07\xBA";
  return line;
}

class FileChannelsTest : public ::testing::Test {
 protected:
  FileChannelsTest() {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
  }

  // A missing file gives a text of its own, so a test for an empty file cannot pass on one that
  // was not created.
  std::string Contents(std::string_view path) { return fs.Contents(path).value_or("<missing>"); }

  VirtualFileSystem fs;
  // Declared after fs because it is constructed with it. Members are destroyed in reverse order,
  // so fs also outlives the channels.
  FileChannels channels{fs};
};

TEST_F(FileChannelsTest, PiecesWithoutLineEndMakeOneLine) {
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.WriteText(1, "@0E");
  channels.WriteText(1, "");
  channels.WriteText(1, "  1  ");
  channels.WriteLine(1, "x");
  channels.WriteLine(1, "");
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "@0E  1  x\r\n\r\n");
  EXPECT_FALSE(channels.IsOpen(1));
}

TEST_F(FileChannelsTest, NoLineIsEverBroken) {
  const std::string line = LongLine();
  ASSERT_EQ(line.size(), 142u);
  // Longer than two buffers of 512 bytes, so this line goes out in pieces and must still come back
  // without a break.
  const std::string longer(1500, 'L');
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.WriteLine(1, line);
  channels.WriteLine(1, longer);
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), line + "\r\n" + longer + "\r\n");
}

TEST_F(FileChannelsTest, EveryByteIsStoredUnchangedAndNothingIsAddedAtClose) {
  std::string bytes;
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.WriteText(1, bytes);
  // 1A is the old DOS end-of-file byte. The file must end in the one written here, with no second
  // one added by CloseFile.
  channels.WriteText(1, "\x1A");
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), bytes + "\x1A");
}

TEST_F(FileChannelsTest, ReplacingALongerFileLeavesExactlyTheNewBytesInBlocksOf512) {
  fs.AddFile("/bbs/CALLS.BBS", std::string(10000, 'o'));
  std::string expected;
  channels.OpenForOutput(1, "CALLS.BBS");
  for (int i = 0; expected.size() < 2865; ++i) {
    // A round adds 53 letters and CR LF, 55 bytes. After 52 rounds there are 2860 bytes and 5 are
    // left, so the last piece has 3 letters and the total is exactly 2865. The subtraction is
    // unsigned: with one byte left it would wrap.
    std::string piece(std::min<std::size_t>(53, 2865 - expected.size() - 2), 'a' + i % 26);
    channels.WriteLine(1, piece);
    expected += piece + "\r\n";
  }
  ASSERT_EQ(expected.size(), 2865u);
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), expected);
  EXPECT_EQ(fs.Calls(FsOp::Write), 6);
  // Five full buffers make 2560 bytes, and CloseFile writes the other 305.
  EXPECT_EQ(fs.WriteSizes(), (std::vector<std::size_t>{512, 512, 512, 512, 512, 305}));
}

TEST_F(FileChannelsTest, OldBytesStayUntilTheFirstWriteOut) {
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.WriteText(1, std::string(512, 'n'));
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "old bulletin");  // a full buffer waits for a byte more
  EXPECT_EQ(fs.Calls(FsOp::Write), 0);
  // The 513th byte pushes out the full buffer and itself waits for CloseFile.
  channels.WriteText(1, "n");
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), std::string(512, 'n'));
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), std::string(513, 'n'));
}

// With nothing written there is no first write-out to cut the old contents, so CloseFile has to do
// it, without a Write call.
TEST_F(FileChannelsTest, OpeningAndClosingWithoutAWriteEmptiesTheFile) {
  fs.AddFile("/bbs/CALLS.BBS", std::string(10000, 'o'));
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "");
  EXPECT_EQ(fs.Calls(FsOp::Write), 0);
}

TEST_F(FileChannelsTest, ANewFileGetsTheNameAsSpelled) {
  channels.OpenForOutput(1, "Calls.Bbs");
  channels.CloseFile(1);
  EXPECT_TRUE(fs.Exists("/bbs/Calls.Bbs"));
  EXPECT_FALSE(fs.Exists("/bbs/CALLS.BBS"));
}

TEST_F(FileChannelsTest, ADeviceIsNotCut) {
  fs.AddDevice("/dev/ttyS0");
  channels.OpenForOutput(1, "\\DEV\\TTYS0");
  channels.WriteLine(1, "hello");
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/dev/ttyS0"), "hello\r\n");
  EXPECT_EQ(fs.Calls(FsOp::Truncate), 0);
}

// Where the host's names reach devices from any directory, such a name never opens anything;
// elsewhere it is a file like any other.
TEST_F(FileChannelsTest, AReservedDeviceNameIsDeviceUnavailableWhereTheHostHasThem) {
  // channels already exists when the traits change, so they have to be read at the open and not
  // kept from construction.
  fs.SetTraits(HostTraits{.reservedDeviceNames = true});
  for (const char* name : {"NUL.BBS", "CON.BBS", "COM1.BBS", "SUB\\CONOUT$.BBS"}) {
    EXPECT_EQ(ErrorOf([&] { channels.OpenForReplacement(1, name); }), DeviceUnavailable) << name;
  }
  EXPECT_EQ(ErrorOf([&] { channels.OpenForRecords(1, "AUX\\USERS.DAT"); }), DeviceUnavailable);
  // The sum is zero when the name was refused before the host was asked to open it or to report on
  // it.
  EXPECT_EQ(fs.Calls(FsOp::Open) + fs.Calls(FsOp::OpenUnnamed) + fs.Calls(FsOp::PathStatus), 0);
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{});

  fs.SetTraits(HostTraits{});
  channels.OpenForReplacement(1, "NUL.BBS");
  channels.CloseFile(1);
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{"/bbs/NUL.BBS"});
}

// A device as the Windows host reports it: neither a plain file nor a directory, one name,
// no owner. It is written in place, never replaced by a rename.
TEST_F(FileChannelsTest, ADeviceHandleIsWrittenInPlace) {
  class DeviceStatus final : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int Status(int handle, FileStatus* status) override {
      return AsWindows(ForwardingFileSystem::Status(handle, status), status);
    }
    int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
      int handle = ForwardingFileSystem::OpenEntryAt(directory, name, status);
      // AsWindows expects 0 for success, while OpenEntryAt returns a handle, which may be a
      // positive number; without the conversion the status of such an entry would stay as it was.
      AsWindows(handle < 0 ? handle : 0, status);
      return handle;
    }

   private:
    static int AsWindows(int rc, FileStatus* status) {
      if (rc == 0 && !status->isRegular && !status->isDirectory) {
        *status = FileStatus{.mode = 0666, .linkCount = 1};
      }
      return rc;
    }
  } host(fs);
  fs.AddDevice("/bbs/PORT.BBS");
  FileChannels onHost(host);
  onHost.OpenForReplacement(1, "PORT.BBS");
  onHost.WriteLine(1, "hello");
  onHost.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/PORT.BBS"), "hello\r\n");
  // An unnamed file or a rename would mean that a plain file was about to take the device's place,
  // and a device has no old contents to cut.
  EXPECT_EQ(fs.Calls(FsOp::Rename) + fs.Calls(FsOp::OpenUnnamed) + fs.Calls(FsOp::Truncate), 0);
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{"/bbs/PORT.BBS"});
}

// The host opens another file than the entry the walk found (changed meanwhile): the open
// is refused, and nothing is written, renamed or created.
TEST_F(FileChannelsTest, AFileOtherThanTheEntryFoundIsRefused) {
  class Elsewhere final : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
      // The swap is made in OpenAt alone. The walk still sees the status of CALLS.BBS, so the
      // wrong file can be noticed by comparing it with what was opened.
      return ForwardingFileSystem::OpenAt(directory, name == "CALLS.BBS" ? "OTHER.BBS" : name,
                                          request);
    }
  } host(fs);
  fs.AddFile("/bbs/CALLS.BBS", "old calls");
  fs.AddFile("/bbs/OTHER.BBS", "old other");
  // The check has to hold for replacing, reading and record access alike. A fresh FileChannels
  // keeps the refusal of one round from being read as that of the next.
  for (ChannelMode mode : {ChannelMode::Output, ChannelMode::Input, ChannelMode::Records}) {
    FileChannels onHost(host);
    EXPECT_EQ(ErrorOf([&] {
                if (mode == ChannelMode::Input) return onHost.OpenForInput(1, "CALLS.BBS");
                if (mode == ChannelMode::Records) return onHost.OpenForRecords(1, "CALLS.BBS");
                onHost.OpenForReplacement(1, "CALLS.BBS");
              }),
              PathFileAccessError);
    EXPECT_EQ(onHost.LastRefusal().reason, WalkRefusal::Mismatch);
    EXPECT_EQ(Contents("/bbs/OTHER.BBS"), "old other");
    EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "old calls");
    EXPECT_EQ(fs.Calls(FsOp::Rename) + fs.Calls(FsOp::OpenUnnamed) + fs.Calls(FsOp::Truncate), 0);
    EXPECT_EQ(fs.List("/bbs"), (std::vector<std::string>{"/bbs/CALLS.BBS", "/bbs/OTHER.BBS"}));
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

TEST_F(FileChannelsTest, ClosingANumberThatIsNotOpenDoesNothing) {
  EXPECT_EQ(ErrorOf([&] { channels.CloseFile(1); }), 0);
  // Closing 0 or 256 is accepted silently, though opening or writing under these numbers raises
  // BadFileNameOrNumber.
  EXPECT_EQ(ErrorOf([&] { channels.CloseFile(0); }), 0);
  EXPECT_EQ(ErrorOf([&] { channels.CloseFile(256); }), 0);
  channels.OpenForOutput(1, "CALLS.BBS");
  channels.CloseFile(1);
  EXPECT_EQ(ErrorOf([&] { channels.CloseFile(1); }), 0);
}

TEST_F(FileChannelsTest, FileNumbers) {
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(0, "A.BBS"); }), BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(256, "A.BBS"); }), BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(255, "A.BBS"); }), 0);
  // A number in use has to be noticed before the host file is created; the next line checks this.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(255, "B.BBS"); }), FileAlreadyOpen);
  EXPECT_FALSE(fs.Exists("/bbs/B.BBS"));  // a refused open touches nothing
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, ""); }), BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "A*.BBS"); }), BadFileName);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "LPT1:"); }), DeviceUnavailable);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "NOWHERE\\A.BBS"); }), PathNotFound);
  EXPECT_FALSE(channels.IsOpen(1));  // a failed open leaves the number free
}

TEST_F(FileChannelsTest, WritesNeedAnOutputFile) {
  fs.AddFile("/bbs/DORVEX.CFG", "a\r\n");
  channels.OpenForInput(1, "DORVEX.CFG");
  fs.AddFile("/bbs/USERS.DAT", "");
  channels.OpenForRecords(2, "USERS.DAT");
  // An open file of the wrong mode gives BadFileMode. A number that is free or outside 1 to 255
  // gives BadFileNameOrNumber.
  EXPECT_EQ(ErrorOf([&] { channels.WriteText(1, "x"); }), BadFileMode);
  EXPECT_EQ(ErrorOf([&] { channels.WriteLine(2, "x"); }), BadFileMode);
  EXPECT_EQ(ErrorOf([&] { channels.WriteText(3, "x"); }), BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { channels.WriteText(0, "x"); }), BadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { channels.WriteLine(256, "x"); }), BadFileNameOrNumber);
}

TEST_F(FileChannelsTest, OneFileUnderTwoNamesIsAlreadyOpen) {
  fs.AddFile("/bbs/CALLS.BBS", "");
  fs.AddSymlink("/bbs/LATEST.BBS", "CALLS.BBS");
  fs.AddHardLink("/bbs/CALLS.BBS", "/bbs/COPY.BBS");
  channels.OpenForOutput(1, "calls.bbs");
  // These names reach one file through other case, a drive, slashes, .., a symbolic link and a
  // hard link. A comparison of paths would miss COPY.BBS, so the file's own identity has to
  // decide, whichever mode the second open asks for.
  for (const char* other : {"CALLS.BBS", "C:\\BBS\\CALLS.BBS", "/bbs/Calls.bbs",
                            "..\\bbs\\.\\CALLS.BBS", "C:CALLS.BBS", "LATEST.BBS", "COPY.BBS"}) {
    EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(2, other); }), FileAlreadyOpen) << other;
    EXPECT_EQ(ErrorOf([&] { channels.OpenForInput(2, other); }), FileAlreadyOpen) << other;
    EXPECT_EQ(ErrorOf([&] { channels.OpenForRecords(2, other); }), FileAlreadyOpen) << other;
  }
  // The refused attempts must leave no handle behind; the one that remains is that of channel 1.
  EXPECT_EQ(fs.OpenHandles(), 1);
  channels.CloseFile(1);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(2, "LATEST.BBS"); }), 0);
}

TEST_F(FileChannelsTest, InputGoesThroughTheNameRules) {
  fs.AddFile("/bbs/dorvex.cfg", "one\r\ntwo\r\n");
  channels.OpenForInput(1, "DORVEX.CFG");
  EXPECT_EQ(ReadTextLine(channels.Input(1)), "one");
  EXPECT_EQ(ReadTextLine(channels.Input(1)), "two");
  EXPECT_EQ(ErrorOf([&] { ReadTextLine(channels.Input(1)); }), InputPastEndOfFile);
  EXPECT_EQ(ErrorOf([&] { channels.Input(2); }), BadFileNameOrNumber);
}

TEST_F(FileChannelsTest, RecordsOfAMissingFileAreCreatedEmpty) {
  channels.OpenForRecords(1, "Users.Dat");
  EXPECT_EQ(channels.Length(1), 0);
  channels.CloseFile(1);
  EXPECT_EQ(Contents("/bbs/Users.Dat"), "");
}

// A board that holds its user file open: where an open declares what others may do (share
// modes), a sharing refusal of the write access leads to reading only, and only a refusal of
// reading too is Permission denied. Where it does not (POSIX), the first refusal stands.
TEST_F(FileChannelsTest, AUserFileHeldOpenByTheBoardIsReadWhereOpensShare) {
  const struct {
    bool sharingByOpen;
    int refusedOpens;  // the first opens refused for sharing: read+write, write, read
    int error;
  } cases[] = {
      {true, 2, 0},
      {true, 1, 0},
      {true, 3, PermissionDenied},
      {false, 2, PermissionDenied},
      {false, 1, PermissionDenied},
  };
  for (const auto& c : cases) {
    VirtualFileSystem board;
    board.AddFile("/bbs/USERS.DAT", "0123456789");
    board.SetWorkingDirectory("/bbs");
    board.SetTraits(HostTraits{.sharingByOpen = c.sharingByOpen});
    // A count of 2 leaves the third open, for reading, to succeed; 3 refuses that too. Without
    // sharing by open the first EBUSY is final, so counts of 1 and 2 end alike.
    board.Inject(
        {.op = FsOp::Open, .path = "/bbs/USERS.DAT", .error = EBUSY, .count = c.refusedOpens});
    FileChannels onBoard(board);
    EXPECT_EQ(ErrorOf([&] { onBoard.OpenForRecords(1, "USERS.DAT"); }), c.error)
        << c.sharingByOpen << " " << c.refusedOpens;
    if (c.error == 0) {
      EXPECT_EQ(onBoard.Length(1), 10);
    }
    EXPECT_EQ(board.Contents("/bbs/USERS.DAT"), "0123456789");
  }
}

TEST_F(FileChannelsTest, ARecordFileThatMayOnlyBeReadIsRead) {
  fs.AddFile("/bbs/USERS.DAT", "0123456789", 0444);
  channels.OpenForRecords(1, "USERS.DAT");
  char buffer[4];
  // Mode 0444 rules out writing, so the channel has to fall back to reading. Offsets count from 0:
  // 4 bytes from offset 3 of 0123456789 are 3456.
  EXPECT_EQ(channels.ReadAt(1, 3, buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(channels.Length(1), 10);
}

TEST_F(FileChannelsTest, AShortWriteClosesTheFileAndKeepsWhatTheSystemTook) {
  // The first block of 512 passes because of skip, and 100 bytes of the second are taken, which
  // leaves 512 + 100 = 612. A write that takes fewer bytes than asked, with no error code, is
  // treated as a full disk.
  fs.Inject({.op = FsOp::Write, .skip = 1, .acceptBytes = 100});
  channels.OpenForOutput(1, "CALLS.BBS");
  EXPECT_EQ(ErrorOf([&] { channels.WriteText(1, std::string(1025, 'x')); }), DiskFull);
  EXPECT_FALSE(channels.IsOpen(1));
  EXPECT_EQ(fs.OpenHandles(), 0);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), std::string(612, 'x'));
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllFiles(); }), 0);  // nothing left to write
}

TEST_F(FileChannelsTest, AFailedWriteLosesItsBufferAndTheFileStaysOpen) {
  // The first block is stored and the second fails once. Later writes would succeed, so the 512
  // bytes at the end show that the lost block is not tried again; the 1025th byte, whose arrival
  // caused the write, is gone too.
  fs.Inject({.op = FsOp::Write, .error = EIO, .skip = 1, .count = 1});
  channels.OpenForOutput(1, "CALLS.BBS");
  EXPECT_EQ(ErrorOf([&] { channels.WriteText(1, std::string(1025, 'x')); }), DeviceIoError);
  EXPECT_TRUE(channels.IsOpen(1));
  channels.CloseAllFiles();
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), std::string(512, 'x'));
}

TEST_F(FileChannelsTest, AFailedCloseFreesTheNumberAndTheNextCallClosesTheRest) {
  fs.Inject({.op = FsOp::Close, .path = "/bbs/A.BBS", .error = EIO});
  channels.OpenForOutput(1, "A.BBS");
  channels.OpenForOutput(2, "B.BBS");
  channels.WriteText(1, "a");
  channels.WriteText(2, "b");
  // CloseAllFiles stops at the first error. Number 1 is already free by then and number 2 still
  // open, so a second call gets further and does not meet the fault of A.BBS again.
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllFiles(); }), DeviceIoError);
  EXPECT_FALSE(channels.IsOpen(1));
  EXPECT_TRUE(channels.IsOpen(2));
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllFiles(); }), 0);
  EXPECT_EQ(Contents("/bbs/A.BBS"), "a");
  EXPECT_EQ(Contents("/bbs/B.BBS"), "b");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// Every refusal of the host, through the channels on the in-memory file system.
enum class Scenario {
  OpenOutput,     // an existing file opened for output
  CreateOutput,   // a missing one created
  OpenInput,      // the configuration opened
  OpenRecords,    // the user file opened
  CreateRecords,  // the missing user file created
  ReadInput,
  ReadRecords,
  LockQuery,     // the lock test before records are read
  Write,         // a block written out when the 513th byte arrives
  WriteAtClose,  // the last block written out by CloseFile
  Truncate,      // the old contents cut at the first write-out
  Close,
  Commit,  // a replacement renamed over the old file
};

struct RefusalCase {
  Scenario scenario;
  int error;
  ErrorCode expected;  // 0: no error
  DeviceKind device = DeviceKind::Disk;
};

using enum Scenario;

// The error depends on the scenario and the device as well as on the host code: ENFILE is
// TooManyFiles for a record file but FileNotFound for input, EACCES is PermissionDenied from a
// lock query but PathFileAccessError from an open, and ETIMEDOUT is DeviceTimeout on a character
// device but DiskNotReady on a disk.
const RefusalCase kRefusals[] = {
    {Write, EROFS, PermissionDenied},
    {OpenOutput, EROFS, PermissionDenied},
    {ReadInput, EAGAIN, PermissionDenied},
    {OpenOutput, EAGAIN, PermissionDenied},
    {ReadRecords, EWOULDBLOCK, PermissionDenied},  // EAGAIN by another number on some hosts
    {OpenOutput, ETXTBSY, PermissionDenied},
    {OpenInput, EBUSY, PermissionDenied},
    {LockQuery, EACCES, PermissionDenied},
    {Write, ENXIO, DeviceUnavailable, DeviceKind::Character},
    {OpenOutput, ENODEV, DeviceUnavailable},
    {ReadRecords, kNoMediumErrno, DiskNotReady},
    {Write, kMediumTypeErrno, DiskMediaError},
    {Write, ETIMEDOUT, DeviceTimeout, DeviceKind::Character},
    {WriteAtClose, ETIMEDOUT, DiskNotReady},
    {Close, EIO, DeviceIoError},
    {Commit, EACCES, PathFileAccessError},  // an old file that may not be replaced
    {Write, EIO, DeviceIoError},
    {ReadInput, EIO, DeviceIoError},
    {CreateOutput, ENOENT, PathNotFound},
    {CreateRecords, ENOENT, PathNotFound},
    {OpenInput, ENOTDIR, PathNotFound},
    {OpenOutput, EMFILE, TooManyFiles},
    {OpenRecords, ENFILE, TooManyFiles},
    {OpenInput, ENFILE, FileNotFound},
    {CreateOutput, ENOSPC, TooManyFiles},
    {CreateRecords, kQuotaErrno, TooManyFiles},
    {CreateOutput, EMLINK, TooManyFiles},
    {OpenOutput, EACCES, PathFileAccessError},
    {OpenInput, EACCES, PathFileAccessError},
    {OpenRecords, EACCES, PathFileAccessError},
    {CreateOutput, EPERM, PathFileAccessError},
    {OpenInput, EISDIR, PathFileAccessError},
    {Write, ENOSPC, DiskFull},
    {Close, kQuotaErrno, DiskFull},
    {WriteAtClose, EFBIG, DiskFull},
    {ReadRecords, EACCES, PathFileAccessError},
    {Write, EPERM, PathFileAccessError},
    {Write, EBADF, PathFileAccessError},
    {ReadInput, EISDIR, PathFileAccessError},
    {Truncate, EINVAL, PathFileAccessError},
    {Write, EPIPE, PathFileAccessError, DeviceKind::Character},
    // A link where the walk found the file: put there meanwhile, so the walk's decision
    // does not hold.
    {OpenInput, ELOOP, PathFileAccessError},
    {OpenOutput, ELOOP, PathFileAccessError},
    // What no row names.
    {OpenInput, ENAMETOOLONG, FileNotFound},
    {OpenRecords, ELOOP, PathFileAccessError},
    {CreateRecords, ELOOP, PathFileAccessError},
    {OpenOutput, ENAMETOOLONG, TooManyFiles},
    {CreateOutput, ELOOP, TooManyFiles},
    {Write, EOVERFLOW, DeviceIoError},
    {Close, EINTR, DeviceIoError},
    {LockQuery, ENOLCK, ErrorCode{0}},  // a host without locks has no conflicting one
};

// Maps a scenario to the step under which the error table lists it, so that
// EveryRowOfTheTableIsMet can compare rows with cases. Several scenarios share a step: a write in
// WriteText, one in CloseFile and the cut of the old contents all count as Write.
HostStep StepOf(Scenario scenario) {
  switch (scenario) {
    case OpenOutput:
      return HostStep::OpenOutput;
    case CreateOutput:
      return HostStep::CreateOutput;
    case OpenInput:
      return HostStep::OpenInput;
    case OpenRecords:
      return HostStep::OpenRecords;
    case CreateRecords:
      return HostStep::CreateRecords;
    case ReadInput:
    case ReadRecords:
      return HostStep::Read;
    case LockQuery:
      return HostStep::Lock;
    case Write:
    case WriteAtClose:
    case Truncate:
      return HostStep::Write;
    case Close:
      return HostStep::Close;
    case Commit:
      return HostStep::Sync;
  }
  return HostStep::Close;
}

// Runs the scenario with the fault; returns the error and checks what it leaves.
int RunRefused(const RefusalCase& c) {
  VirtualFileSystem fs;
  fs.AddDirectory("/bbs");
  fs.SetWorkingDirectory("/bbs");
  FileChannels channels(fs);
  const std::string name = c.device == DeviceKind::Character ? "\\DEV\\TTYS0" : "CALLS.BBS";
  const std::string path = c.device == DeviceKind::Character ? "/dev/ttyS0" : "/bbs/CALLS.BBS";
  if (c.device == DeviceKind::Character) {
    fs.AddDevice(path);
  } else if (c.scenario != CreateOutput && c.scenario != CreateRecords) {
    // The old file must exist, or an open for output or records would create it and miss a fault
    // set on Open.
    fs.AddFile(path, "old");
  }
  // Starts as a fault on Open, which fits OpenInput as it is; the branches for output and records
  // choose between Open and Create.
  Fault fault{FsOp::Open, path, c.error};
  int error = 0;
  switch (c.scenario) {
    case OpenOutput:
    case CreateOutput:
      fault.op = c.scenario == OpenOutput ? FsOp::Open : FsOp::Create;
      fs.Inject(fault);
      error = ErrorOf([&] { channels.OpenForOutput(1, name); });
      EXPECT_EQ(fs.Contents(path).value_or("<missing>"),
                c.scenario == OpenOutput ? "old" : "<missing>");
      break;
    case OpenInput:
      fs.Inject(fault);
      error = ErrorOf([&] { channels.OpenForInput(1, name); });
      break;
    case OpenRecords:
    case CreateRecords:
      fault.op = c.scenario == OpenRecords ? FsOp::Open : FsOp::Create;
      fs.Inject(fault);
      error = ErrorOf([&] { channels.OpenForRecords(1, name); });
      break;
    case ReadInput:
      channels.OpenForInput(1, name);
      // Set after the open, so that the open succeeds and the fault meets the read that Peek
      // brings about.
      fs.Inject({FsOp::ReadAt, path, c.error});
      error = ErrorOf([&] { channels.Input(1).Peek(); });
      break;
    case ReadRecords:
    case LockQuery:
      channels.OpenForRecords(1, name);
      fs.Inject({c.scenario == LockQuery ? FsOp::ReadLockConflict : FsOp::ReadAt, path, c.error});
      error = ErrorOf([&] {
        char buffer[3];
        // The lock query comes before the read, so a fault on it is met first. For ENOLCK the
        // query counts as no conflict and the read of the three bytes goes through, which gives
        // the expected 0.
        channels.CheckNotLocked(1, 0, 3);
        channels.ReadAt(1, 0, buffer, sizeof buffer);
      });
      break;
    case Write:
      channels.OpenForOutput(1, name);
      fs.Inject({FsOp::Write, path, c.error});
      // 512 bytes fill the buffer and one more forces it out, so the fault is met inside WriteText
      // and not at the close.
      error = ErrorOf([&] { channels.WriteText(1, std::string(513, 'x')); });
      EXPECT_EQ(channels.IsOpen(1), error != DiskFull);  // a full disk closes the file
      break;
    case WriteAtClose:
    case Truncate:
    case Close:
      channels.OpenForOutput(1, name);
      // Three bytes stay in the buffer, which leaves the cut, the write and the close itself to
      // CloseFile; the fault decides which of them fails.
      channels.WriteText(1, "new");
      fs.Inject({c.scenario == WriteAtClose ? FsOp::Write
                 : c.scenario == Truncate   ? FsOp::Truncate
                                            : FsOp::Close,
                 path, c.error});
      error = ErrorOf([&] { channels.CloseFile(1); });
      EXPECT_FALSE(channels.IsOpen(1));  // closed and freed all the same
      break;
    case Commit:
      channels.OpenForReplacement(1, name);
      channels.WriteText(1, "new");
      // The new contents have been written and the last step fails. The old file must then stand
      // untouched, and the new one, under its temporary name, must be gone.
      fs.Inject({FsOp::Rename, path, c.error});
      error = ErrorOf([&] { channels.CloseFile(1); });
      EXPECT_EQ(fs.Contents(path).value_or("<missing>"), "old");
      EXPECT_FALSE(fs.Contents("/bbs/.CALLS.BBS.new0"));
      EXPECT_EQ(fs.OpenHandles(), 0);
      break;
  }
  bool opening = c.scenario == OpenOutput || c.scenario == CreateOutput ||
                 c.scenario == OpenInput || c.scenario == OpenRecords ||
                 c.scenario == CreateRecords;
  // An open that fails may keep neither the file number nor a host handle.
  if (opening && error != 0) {
    EXPECT_FALSE(channels.IsOpen(1));
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
  return error;
}

TEST(FileChannelRefusalsTest, EachRefusalRaisesItsError) {
  for (const RefusalCase& c : kRefusals) {
    EXPECT_EQ(RunRefused(c), c.expected)
        << "scenario " << static_cast<int>(c.scenario) << ", " << std::strerror(c.error);
  }
}

// A row added to the refusal table needs its case here too.
TEST(FileChannelRefusalsTest, EveryRowOfTheTableIsMet) {
  // Works in the reverse direction of the test above: there a case that the program maps otherwise
  // shows up as a wrong error, here a row of the program's table that no case exercises does.
  for (const HostErrorRow& row : HostErrorTable()) {
    bool met = false;
    for (const RefusalCase& c : kRefusals) {
      // steps is a set of bits, so one row can serve several steps. A case meets the row when its
      // step is in the set, both codes agree and the device fits; a row for DeviceKind::Any takes
      // whatever device the case has.
      met = met || ((row.steps & static_cast<std::uint16_t>(StepOf(c.scenario))) != 0 &&
                    row.error == c.error && row.code == c.expected &&
                    (row.device == DeviceKind::Any || row.device == c.device));
    }
    EXPECT_TRUE(met) << std::strerror(row.error) << " -> " << row.code;
  }
}

// No fault is injected here: the modes 0444 and 0555, a directory in place of a file, a missing
// name and a held lock make the virtual file system refuse by its own rules.
TEST(FileChannelRefusalsTest, NaturalRefusals) {
  VirtualFileSystem fs;
  fs.AddDirectory("/bbs");
  fs.AddDirectory("/locked", 0555);
  fs.AddFile("/bbs/READONLY.BBS", "old", 0444);
  fs.AddFile("/bbs/DORVEX.CFG", "x");
  fs.HoldLock("/bbs/DORVEX.CFG");
  fs.SetWorkingDirectory("/bbs");
  FileChannels channels(fs);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "READONLY.BBS"); }), PathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "\\BBS"); }), PathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, "\\LOCKED\\NEW.BBS"); }), PathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForInput(1, "MISSING.CFG"); }), FileNotFound);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForInput(1, "\\BBS"); }), PathFileAccessError);
  // A held lock already refuses the open for input, before a line is asked for.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForInput(1, "DORVEX.CFG"); }), PermissionDenied);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForRecords(1, "\\LOCKED\\USERS.DAT"); }),
            PathFileAccessError);
  EXPECT_EQ(fs.OpenHandles(), 0);
  EXPECT_EQ(fs.Contents("/bbs/READONLY.BBS"), "old");
}

// A name spelled otherwise than its entry ("CALLS.BBS" for Calls.bbs) whose own status, or
// its directory's listing, the host refuses: the entry may be there, so no open may create a
// second file of that DOS name.
TEST(FileChannelRefusalsTest, ARefusedStatusOfTheNameOpensAndCreatesNothing) {
  // The two flags choose where the fault strikes; a row without them makes the status of the name
  // as typed fail.
  struct Case {
    const char* what;
    std::function<void(FileChannels&)> open;
    int error;
    ErrorCode expected;
    bool listing = false;  // the directory's listing fails, not the name's status
    bool listed = false;   // the status of the entry the listing gives fails
  };
  const Case cases[] = {
      {"input", [](FileChannels& c) { c.OpenForInput(1, "CALLS.BBS"); }, EIO, DeviceIoError},
      {"records", [](FileChannels& c) { c.OpenForRecords(1, "CALLS.BBS"); }, EIO, DeviceIoError},
      {"output", [](FileChannels& c) { c.OpenForOutput(1, "CALLS.BBS"); }, EIO, DeviceIoError},
      // Found by the whole-run fuzz target: the bulletin was written beside the old one.
      {"replacement", [](FileChannels& c) { c.OpenForReplacement(1, "..\\BBS\\CALLS.BBS"); },
       EINVAL, TooManyFiles},
      {"replacement", [](FileChannels& c) { c.OpenForReplacement(1, "CALLS.BBS"); }, EACCES,
       PathFileAccessError},
      // Found by the whole-run fuzz target too: an unreadable directory hid the old bulletin.
      {"replacement", [](FileChannels& c) { c.OpenForReplacement(1, "CALLS.BBS"); }, EIO,
       DeviceIoError, true},
      {"records", [](FileChannels& c) { c.OpenForRecords(1, "CALLS.BBS"); }, EACCES,
       PathFileAccessError, true},
      {"output", [](FileChannels& c) { c.OpenForOutput(1, "CALLS.BBS"); }, EIO, DeviceIoError,
       true},
      // Found by the whole-run fuzz target: a second user file beside the one it hid.
      {"records", [](FileChannels& c) { c.OpenForRecords(1, "CALLS.BBS"); }, EIO, DeviceIoError,
       false, true},
      {"replacement", [](FileChannels& c) { c.OpenForReplacement(1, "CALLS.BBS"); }, EACCES,
       PathFileAccessError, false, true},
  };
  for (const Case& c : cases) {
    VirtualFileSystem fs;
    fs.AddFile("/bbs/Calls.bbs", "old");
    fs.SetWorkingDirectory("/bbs");
    if (c.listing) {
      fs.Inject({.op = FsOp::ReadDirectory, .path = "/bbs", .error = c.error});
    } else if (c.listed) {
      fs.Inject({.op = FsOp::PathStatus, .path = "/bbs/Calls.bbs", .error = c.error});
    } else {
      // The fault is used up by the first query. A lookup that took this failure for a missing
      // name could go on and create CALLS.BBS beside Calls.bbs.
      fs.Inject({.op = FsOp::PathStatus, .path = "/bbs/CALLS.BBS", .error = c.error, .count = 1});
    }
    FileChannels channels(fs);
    EXPECT_EQ(ErrorOf([&] { c.open(channels); }), c.expected) << c.what;
    EXPECT_EQ(fs.Entries("/bbs"), std::vector<std::string>{"Calls.bbs"}) << c.what;
    EXPECT_EQ(fs.Contents("/bbs/Calls.bbs"), "old") << c.what;
    EXPECT_EQ(fs.OpenHandles(), 0) << c.what;
  }
}

}  // namespace
}  // namespace orbendale
