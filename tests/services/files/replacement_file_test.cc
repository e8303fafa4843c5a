/*
 * Checks that an output file is replaced whole: new bytes go to a temporary, which takes over the
 * name when the channel is closed. Each Replace helper opens a channel for replacement, writes and
 * closes, and returns the error number or 0. One fixture does this in a real directory and
 * inspects inodes, modes, links and descriptors. The other uses an in-memory file system, where
 * owners, locks, devices and refused operations can be set, and also covers files that are written
 * in place instead. A wrapper that fails Sync or RenameAt shows that such a failure keeps the old
 * file.
 */
#include "services/files/replacement_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "services/errors/run_error.h"
#include "services/files/file_channels.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// Fails one kind of call with the given -errno.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int Sync(int handle) override {
    return syncError ? syncError : ForwardingFileSystem::Sync(handle);
  }
  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    return renameError ? renameError : ForwardingFileSystem::RenameAt(directory, from, to);
  }
  // Zero lets the call through; any other value is returned in its place, and the real call is not
  // made.
  int syncError = 0;
  int renameError = 0;
};

int OpenDescriptors() {
  // The count includes the dot entries and the descriptor that opendir itself holds, so it is
  // useful for comparison with another count taken the same way, not as an absolute number.
  int count = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (::readdir(fds) != nullptr) ++count;
  ::closedir(fds);
  return count;
}

// The names in a directory, sorted; links are not followed.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return names;
  while (struct dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Replacements of real files, through the channels as the bulletin is written.
class ReplacementFileTest : public testing::Test {
 protected:
  // Replaces the file with the bytes; the error raised, or 0.
  int Replace(FileSystem& fileSystem, const std::string& name, const std::string& bytes) {
    FileChannels channels(fileSystem);
    // CloseFile is inside the capture because a failed flush or rename must also show up in the
    // result.
    return ErrorOf([&] {
      channels.OpenForReplacement(1, dir.PathOf(name));
      channels.WriteText(1, bytes);
      channels.CloseFile(1);
    });
  }

  TempDirectory dir;
};

TEST_F(ReplacementFileTest, ReplacesWholeAndKeepsEveryModeBit) {
  // Set-id and sticky bits are kept as well as the permissions.
  for (std::uint32_t mode : {0640u, 0604u, 04755u, 02750u, 01644u, 07777u}) {
    dir.Write("CALLS.BBS", std::string(10000, 'o'));
    // The mode is set after the write, which may clear set-id bits, and chmod is not cut by the
    // umask. Every mode listed has the owner's write bit, since a read-only file is refused.
    ASSERT_EQ(::chmod(dir.PathOf("CALLS.BBS").c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &before), 0);
    EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
    struct stat after {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

TEST_F(ReplacementFileTest, ANewFileGetsTheUsualModeAndNoTemporaryIsLeft) {
  // 0666 without the bits of 027 leaves 0640. The umask is process-wide, so it is put back before
  // anything is checked.
  mode_t old = ::umask(027);
  int error = Replace(HostFileSystem(), "CALLS.BBS", "new");
  ::umask(old);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ModeOf(dir.PathOf("CALLS.BBS")), 0640u);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
}

TEST_F(ReplacementFileTest, NoDescriptorIsLeftOpen) {
  dir.Write("CALLS.BBS", "old");
  int before = OpenDescriptors();
  ASSERT_GT(before, 0) << "no /proc/self/fd";
  // One leaked descriptor per replacement would raise the later count by four; an existing name
  // and a new one are both tried.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "NEW.BBS", "new"), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The sysop's own link to a plain file elsewhere: that file is replaced whole, the link stays.
TEST_F(ReplacementFileTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
  dir.MakeDirectory("real");
  dir.Write("real/CALLS.BBS", "old");
  ASSERT_EQ(::symlink("real/CALLS.BBS", dir.PathOf("CALLS.BBS").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(dir.PathOf("real/CALLS.BBS").c_str(), &before), 0);
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("real/CALLS.BBS"), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(dir.PathOf("real/CALLS.BBS").c_str(), &st), 0);
  // A changed inode on the target shows that a new file took the name, while the lstat above shows
  // that the link itself was not replaced.
  EXPECT_NE(st.st_ino, before.st_ino) << "replaced atomically";
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"CALLS.BBS", "real"}));
  EXPECT_EQ(Names(dir.PathOf("real")), std::vector<std::string>{"CALLS.BBS"});
}

TEST_F(ReplacementFileTest, FailedFlushOrRenameLeavesTheOldFileAndNoTemporary) {
  for (int fault : {0, 1}) {
    dir.Write("CALLS.BBS", "old bulletin");
    // A fresh wrapper per round clears the fault of the round before, so each failure is seen
    // alone.
    FaultyFileSystem faulty(HostFileSystem());
    (fault == 0 ? faulty.syncError : faulty.renameError) = -EIO;
    EXPECT_EQ(Replace(faulty, "CALLS.BBS", "new"), DeviceIoError);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "old bulletin");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

TEST_F(ReplacementFileTest, AbandonedReplacementLeavesNothing) {
  FileChannels channels(HostFileSystem());
  channels.OpenForReplacement(1, dir.PathOf("CALLS.BBS"));
  channels.WriteText(1, "half a bulletin");
  // CloseFile is what completes a replacement; CloseAllFiles drops an unfinished one without
  // raising an error. The name did not exist before, so an empty directory shows that neither
  // target nor temporary remains.
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllFiles(); }), 0);
  EXPECT_TRUE(dir.List().empty());
}

TEST_F(ReplacementFileTest, PlantedTemporaryNamesNeverStopARun) {
  // Names of every form a run ever used, and of the form it uses now, another user's.
  for (int i = 0; i < 100; ++i) dir.Write(".CALLS.BBS.new" + std::to_string(i), "planted");
  for (const char* name : {".CALLS.BBS.0123456789abcdef", ".CALLS.BBS.ffffffffffffffff"}) {
    dir.Write(name, "planted");
    // Giving a file to another user needs root, so without that right the assertion ends the test
    // here.
    ASSERT_EQ(::chown(dir.PathOf(name).c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> planted = dir.List();
  dir.Write("CALLS.BBS", "old");
  EXPECT_EQ(Replace(HostFileSystem(), "CALLS.BBS", "new"), 0);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
  std::vector<std::string> after = dir.List();
  std::erase(after, "CALLS.BBS");
  EXPECT_EQ(after, planted);
}

TEST_F(ReplacementFileTest, SymbolicLinkLoopIsRefused) {
  ASSERT_EQ(::symlink("B.BBS", dir.PathOf("A.BBS").c_str()), 0);
  ASSERT_EQ(::symlink("A.BBS", dir.PathOf("B.BBS").c_str()), 0);
  EXPECT_NE(Replace(HostFileSystem(), "A.BBS", "new"), 0);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A.BBS", "B.BBS"}));
}

TEST(ReplacesAtomicallyTest, OnlyAPlainFileOrAMissingOne) {
  FileStatus plain{.isRegular = true, .linkCount = 1};
  // Renaming over one of two names would leave the other with the old bytes, so such a file is not
  // replaced atomically.
  FileStatus twoNames{.isRegular = true, .linkCount = 2};
  FileStatus device{.linkCount = 1};  // a device, FIFO or socket: no kind flag of its own
  FileStatus directory{.isDirectory = true, .linkCount = 2};
  EXPECT_TRUE(ReplacesAtomically(plain));
  // An empty status stands for a missing file; it differs from the device above by its link count.
  EXPECT_TRUE(ReplacesAtomically(FileStatus{}));
  EXPECT_FALSE(ReplacesAtomically(twoNames));
  EXPECT_FALSE(ReplacesAtomically(device));
  EXPECT_FALSE(ReplacesAtomically(directory));
}

// The same rules on the in-memory file system, where each case can be set up exactly.
class ReplacementRulesTest : public testing::Test {
 protected:
  ReplacementRulesTest() {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
  }

  int Replace(const std::string& name, const std::string& bytes = "new") {
    FileChannels channels(fs);
    int error = ErrorOf([&] {
      channels.OpenForReplacement(1, name);
      channels.WriteText(1, bytes);
      channels.CloseFile(1);
    });
    // Checked while the channels object still lives, so the handles and the temporary must have
    // been released by closing or failing, not by the destructor. Refused replacements pass
    // through the same checks.
    EXPECT_EQ(fs.OpenHandles(), 0);
    EXPECT_EQ(fs.TemporaryName(), "");
    return error;
  }

  std::string Contents(const std::string& path) const {
    return fs.Contents(path).value_or("<missing>");
  }

  VirtualFileSystem fs;
};

TEST_F(ReplacementRulesTest, WhatIsNotAPlainFileIsWrittenInPlace) {
  fs.AddDevice("/dev/null");
  fs.AddSymlink("/bbs/NULL.BBS", "/dev/null");
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  fs.AddHardLink("/bbs/CALLS.BBS", "/bbs/COPY.BBS");
  EXPECT_EQ(Replace("NULL.BBS"), 0);
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  EXPECT_EQ(Contents("/dev/null"), "new");
  // COPY.BBS shares its data with CALLS.BBS, so new bytes here prove that the file was not renamed
  // over.
  EXPECT_EQ(Contents("/bbs/COPY.BBS"), "new");
  EXPECT_EQ(fs.Calls(FsOp::Rename), 0);
  EXPECT_EQ(fs.Calls(FsOp::OpenUnnamed), 0);
}

// Root's open of a read-only file succeeds; the mode alone decides (see the end-to-end test).
TEST_F(ReplacementRulesTest, ReadOnlyFileIsRefused) {
  fs.AddFile("/bbs/CALLS.BBS", "old", 0644);
  fs.AddFile("/bbs/LOCKED.BBS", "old", 0444);
  EXPECT_EQ(Replace("LOCKED.BBS"), PathFileAccessError);
  EXPECT_EQ(Contents("/bbs/LOCKED.BBS"), "old");
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
}

TEST_F(ReplacementRulesTest, ADirectoryThatTakesNoNewFileGetsTheBytesInPlace) {
  fs.AddFile("/locked/CALLS.BBS", "old bulletin, longer");
  // Mode 0555 allows no new entry, so no temporary can be made beside the file, though the file
  // itself can be written. The old text is longer than the new, so a tail left behind would show.
  fs.AddDirectory("/locked", 0555);
  EXPECT_EQ(Replace("\\LOCKED\\CALLS.BBS"), 0);
  EXPECT_EQ(Contents("/locked/CALLS.BBS"), "new");
  EXPECT_EQ(Replace("\\LOCKED\\NEW.BBS"), PathFileAccessError);  // as a plain create
  EXPECT_FALSE(fs.Exists("/locked/NEW.BBS"));
}

TEST_F(ReplacementRulesTest, AnOwnerThatCannotCarryOverGetsTheBytesInPlace) {
  fs.SetUserId(1000);
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0666);
  // The user is 1000 and may write through mode 0666, but cannot give a file of its own to 1001,
  // so renaming would change the owner.
  fs.SetOwner("/bbs/CALLS.BBS", 1001, 1001);
  fs.AddFile("/bbs/OWN.BBS", "old bulletin", 0644);
  fs.SetOwner("/bbs/OWN.BBS", 1000, 1000);
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  EXPECT_EQ(Replace("OWN.BBS"), 0);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "new");
  EXPECT_EQ(Contents("/bbs/OWN.BBS"), "new");
  EXPECT_EQ(fs.Calls(FsOp::Rename), 1);  // only the user's own file was renamed over
}

TEST_F(ReplacementRulesTest, WithoutUnnamedFilesTheNamedTemporaryIsPrivateAndNamedForSignals) {
  fs.RefuseUnnamed();
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0664);
  FileChannels channels(fs);
  channels.OpenForReplacement(1, "CALLS.BBS");
  const std::string temporary = fs.TemporaryName();
  ASSERT_TRUE(temporary.starts_with("/bbs/.CALLS.BBS.")) << temporary;
  FileStatus status;
  ASSERT_EQ(fs.PathStatus(temporary, false, &status), 0);
  // Only the owner can read the unfinished bytes; the old file's mode 0664 appears once the
  // replacement is complete.
  EXPECT_EQ(status.mode, 0600u);
  channels.WriteText(1, "new");
  channels.CloseFile(1);
  EXPECT_EQ(fs.TemporaryName(), "");
  ASSERT_EQ(fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
  EXPECT_EQ(status.mode, 0664u);
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
}

TEST_F(ReplacementRulesTest, StaleTemporariesOfTheUserGoAndOthersStay) {
  fs.SetUserId(1000);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000aa", "killed run's");
  // This one belongs to the user, is unlocked and ends in sixteen hex digits, so it is removed.
  // The next three each miss one condition: the owner, the free lock, the form of the ending.
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000aa", 1000, 1000);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000bb", "another user's");
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000bb", 1001, 1001);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000cc", "a living run's");
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000cc", 1000, 1000);
  // A lock ends with the process that holds it, so a held one marks a run still at work.
  fs.HoldLock("/bbs/.CALLS.BBS.00000000000000cc");
  fs.AddFile("/bbs/.CALLS.BBS.new0", "not of this form");
  fs.SetOwner("/bbs/.CALLS.BBS.new0", 1000, 1000);
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  EXPECT_EQ(fs.List("/bbs"), (std::vector<std::string>{"/bbs/.CALLS.BBS.00000000000000bb",
                                                       "/bbs/.CALLS.BBS.00000000000000cc",
                                                       "/bbs/.CALLS.BBS.new0", "/bbs/CALLS.BBS"}));
}

}  // namespace
}  // namespace orbendale
