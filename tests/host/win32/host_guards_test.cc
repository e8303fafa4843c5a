// What the Win32 host keeps, under Wine: names beyond code page 437 never reach another
// file, a lock test of the whole file sees every byte, a living run's temporary file and the
// directories the walk holds stay, a read-only old bulletin is never replaced, a file of two
// names is written in place, and the check's probe judges the bulletin's place as the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "host/file_system.h"
#include "host/win32/names.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/held_handle.h"
#include "runtime/files/replacement_file.h"
#include "support/channel_replacement.h"
#include "support/end_to_end.h"
#include "support/living_run_temporary.h"
#include "support/path_calls.h"
#include "support/recording_terminal.h"
#include "support/win32/board_runs.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

// Opens the file as another program would, sharing it for reading and writing.
HANDLE OpenAsAnotherProgram(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A name with a letter code page 437 lacks (a with macron) is listed with "?", never by the
// letter a best fit would make of it, and the DOS name A.BBS reaches a file of its own.
TEST(Win32HostGuardsTest, ANameBeyondCodePage437IsNotReachedAsItsBestFit) {
  EXPECT_EQ(HostPathOf(L"\u0101.bbs"), "?.bbs");
  TempDirectory dir;
  const std::wstring beyond = Wide(dir.path()) + L"\\\u0101.bbs";
  HANDLE made = ::CreateFileW(beyond.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(made, "precious", 8, &put, nullptr));
  ::CloseHandle(made);
  FileSystem& fs = HostFileSystem();
  HeldHandle held(fs, HostPathCalls().OpenDirectory(dir.path()));
  ASSERT_TRUE(held);
  std::vector<std::string> names;
  ASSERT_EQ(fs.ReadDirectoryAt(held.Get(), &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"?.bbs"});
  std::string entry;
  EXPECT_NE(fs.EntryNameAt(held.Get(), "a.bbs", &entry) == 0 ? entry : "", "a.bbs");
  FileChannels channels(fs);
  EXPECT_EQ(ReplaceThroughChannels(channels, dir.PathOf("A.BBS")), 0);
  EXPECT_EQ(dir.Read("A.BBS"), "new");
  HANDLE kept = ::CreateFileW(beyond.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(kept, INVALID_HANDLE_VALUE);
  char bytes[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(kept, bytes, sizeof bytes, &got, nullptr));
  ::CloseHandle(kept);
  EXPECT_EQ(std::string(bytes, got), "precious");
}

// A test of the whole file (length 0) covers every byte: another program's lock of one byte,
// at the start, the end, past the end or far beyond 4 GiB, is seen.
TEST(Win32HostGuardsTest, ALockTestOfTheWholeFileSeesALockOnAnyByte) {
  TempDirectory dir;
  dir.Write("USERS.DAT", std::string(4096, 'u'));
  HANDLE other = OpenAsAnotherProgram(dir.PathOf("USERS.DAT"));
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  FileSystem& fs = HostFileSystem();
  HeldHandle file(fs, fs.Open(dir.PathOf("USERS.DAT"), OpenRequest{FileAccess::Read}));
  ASSERT_TRUE(file);
  EXPECT_EQ(fs.ReadLockConflict(file.Get(), 0, 0), 0);
  for (std::uint64_t offset :
       {std::uint64_t{0}, std::uint64_t{4095}, std::uint64_t{1} << 20, std::uint64_t{1} << 40}) {
    SCOPED_TRACE(offset);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    ASSERT_TRUE(
        ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_EQ(fs.ReadLockConflict(file.Get(), 0, 0), 1);
    ASSERT_TRUE(::UnlockFileEx(other, 0, 1, 0, &at));
    EXPECT_EQ(fs.ReadLockConflict(file.Get(), 0, 0), 0);
  }
  ::CloseHandle(other);
}

// A living run's temporary file is locked so that a second run's cleanup leaves it.
TEST(Win32HostGuardsTest, ALivingRunsTemporaryFileOutlivesASecondRunsCleanup) {
  TempDirectory dir;
  dir.Write("CALLS.BBS", "old bulletin");
  ExpectALivingRunsTemporaryStays(HostFileSystem(), HostPathCalls(), dir.path());
  EXPECT_EQ(dir.Read("CALLS.BBS"), "first run's");
  // The same, asked of the cleanup alone: the temporary goes once its run is gone.
  FileSystem& fs = HostFileSystem();
  const std::string temporary = ".CALLS.BBS.0123456789abcdef";
  HeldHandle directory(fs, HostPathCalls().OpenDirectory(dir.path()));
  ASSERT_TRUE(directory);
  HeldHandle made(
      fs, fs.OpenAt(directory.Get(), temporary, OpenRequest{FileAccess::Write, true, true, 0600}));
  ASSERT_TRUE(made);
  ASSERT_EQ(fs.HoldWriteLock(made.Get()), 0);
  RemoveStaleTemporaries(fs, directory.Get(), "CALLS.BBS");
  made.Close();
  EXPECT_TRUE(dir.Exists(temporary)) << "a living run's temporary file was removed";
  RemoveStaleTemporaries(fs, directory.Get(), "CALLS.BBS");
  EXPECT_FALSE(dir.Exists(temporary)) << "a dead run's temporary file stayed";
}

// Neither the directory the walk starts from nor one it opened as an entry can be renamed or
// removed by another program while it is held; once let go, both can.
TEST(Win32HostGuardsTest, ADirectoryTheWalkHoldsCannotBeRenamedOrRemoved) {
  TempDirectory dir;
  dir.MakeDirectory("D");
  dir.MakeDirectory("D/E");
  FileSystem& fs = HostFileSystem();
  const std::wstring d = Wide(dir.PathOf("D")), e = Wide(dir.PathOf("D/E"));
  {
    HeldHandle top(fs, HostPathCalls().OpenDirectory(dir.PathOf("D")));
    ASSERT_TRUE(top);
    FileStatus status;
    HeldHandle entry(fs, fs.OpenEntryAt(top.Get(), "E", &status));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(status.isDirectory);
    EXPECT_FALSE(::MoveFileW(e.c_str(), Wide(dir.PathOf("D/F")).c_str())) << "E was renamed";
    EXPECT_FALSE(::RemoveDirectoryW(e.c_str())) << "E was removed";
    entry.Close();
    ASSERT_TRUE(::RemoveDirectoryW(e.c_str()));
    EXPECT_FALSE(::RemoveDirectoryW(d.c_str())) << "D was removed";
    EXPECT_FALSE(::MoveFileW(d.c_str(), Wide(dir.PathOf("G")).c_str())) << "D was renamed";
  }
  EXPECT_TRUE(::MoveFileW(d.c_str(), Wide(dir.PathOf("G")).c_str()));
  EXPECT_TRUE(::RemoveDirectoryW(Wide(dir.PathOf("G")).c_str()));
}

// The rename is refused as read-only when the old bulletin is read-only (judged on it, not on
// the temporary file), at once, and both files stay.
TEST(Win32HostGuardsTest, RenamingOverAReadOnlyOldBulletinIsRefusedAsReadOnly) {
  TempDirectory dir;
  const std::string temporary = ".CALLS.BBS.0123456789abcdef";
  dir.Write("CALLS.BBS", "old bulletin");
  dir.Write(temporary, "new");
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_READONLY));
  FileSystem& fs = HostFileSystem();
  HeldHandle held(fs, HostPathCalls().OpenDirectory(dir.path()));
  ASSERT_TRUE(held);
  const int rc = fs.RenameAt(held.Get(), temporary, "CALLS.BBS");
  EXPECT_EQ(rc, -EACCES);
  EXPECT_EQ(ErrorForHostRefusal(HostStep::Sync, -rc), PathFileAccessError);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
  EXPECT_EQ(dir.Read(temporary), "new");
  ::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A bulletin with a second name is written in place: both names show the new bulletin.
TEST(Win32HostGuardsTest, ABulletinWithASecondNameIsWrittenInPlace) {
  TempDirectory dir;
  dir.Write("CALLS.BBS", "old bulletin, longer than the new");
  ASSERT_TRUE(::CreateHardLinkW(Wide(dir.PathOf("COPY.BBS")).c_str(),
                                Wide(dir.PathOf("CALLS.BBS")).c_str(), nullptr));
  FileSystem& fs = HostFileSystem();
  FileStatus status;
  ASSERT_EQ(HostPathCalls().PathStatus(dir.PathOf("CALLS.BBS"), false, &status), 0);
  EXPECT_EQ(status.linkCount, 2u);
  FileChannels channels(fs);
  EXPECT_EQ(ReplaceThroughChannels(channels, dir.PathOf("CALLS.BBS")), 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
  EXPECT_EQ(dir.Read("COPY.BBS"), "new");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"CALLS.BBS", "COPY.BBS"}));
}

// The check's probe: a directory in the bulletin's place stops the check where and as it
// stops the run; a read-only old bulletin is not replaceable, a writable one is.
TEST(Win32HostGuardsTest, TheProbeJudgesTheBulletinsPlaceAsTheRunMeetsIt) {
  {
    TempDirectory dir;
    WriteWorkedExampleBoard(dir);
    dir.MakeDirectory("CALLS.BBS");
    const Verdict verdict = CheckIn(dir.path());
    const RunRecord run = RunIn(dir.path());
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(verdict.writes);
    EXPECT_EQ(verdict.errorId, run.errorId) << verdict.step << ": " << verdict.advice;
    EXPECT_EQ(StepAddress(verdict.where), StepAddress(run.where)) << verdict.step;
    EXPECT_EQ(HostWriteProbe().MayOpen(dir.PathOf("CALLS.BBS"), FileAccess::Write), 0)
        << "a directory is left to the run's own refusal";
  }
  TempDirectory dir;
  dir.Write("CALLS.BBS", "old bulletin");
  WriteProbe& probe = HostWriteProbe();
  EXPECT_EQ(probe.MayReplace(dir.PathOf("CALLS.BBS")), 0);
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(probe.MayReplace(dir.PathOf("CALLS.BBS")), -EACCES);
  EXPECT_EQ(probe.MayReplaceAt(-1, dir.path() + "/", "CALLS.BBS"), -EACCES);
  ::SetFileAttributesW(Wide(dir.PathOf("CALLS.BBS")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace orbendale
