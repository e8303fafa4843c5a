// The replacement's rules on the in-memory file system, where each case can be set up exactly.
#include "runtime/files/replacement_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "support/error_capture.h"
#include "support/living_run_temporary.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

TEST(ReplacesAtomicallyTest, OnlyAPlainFileOrAMissingOne) {
  FileStatus plain{.isRegular = true, .linkCount = 1};
  FileStatus twoNames{.isRegular = true, .linkCount = 2};
  FileStatus device{.linkCount = 1};  // a device, FIFO or socket: no kind flag of its own
  FileStatus directory{.isDirectory = true, .linkCount = 2};
  EXPECT_TRUE(ReplacesAtomically(plain));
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
  fs.AddDirectory("/locked", 0555);
  EXPECT_EQ(Replace("\\LOCKED\\CALLS.BBS"), 0);
  EXPECT_EQ(Contents("/locked/CALLS.BBS"), "new");
  EXPECT_EQ(Replace("\\LOCKED\\NEW.BBS"), PathFileAccessError);  // as a plain create
  EXPECT_FALSE(fs.Exists("/locked/NEW.BBS"));
}

TEST_F(ReplacementRulesTest, AnOwnerThatCannotCarryOverGetsTheBytesInPlace) {
  fs.SetUserId(1000);
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0666);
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
  EXPECT_EQ(status.mode, 0600u);
  channels.WriteText(1, "new");
  channels.CloseFile(1);
  EXPECT_EQ(fs.TemporaryName(), "");
  ASSERT_EQ(fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
  EXPECT_EQ(status.mode, 0664u);
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
}

// Channels that go without their end step (an error the trap does not take) leave the old
// bulletin and no temporary file, and no name for a later signal to remove.
TEST_F(ReplacementRulesTest, ChannelsGoneWithoutTheirEndStepLeaveNoTemporaryFile) {
  fs.RefuseUnnamed();
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  {
    FileChannels channels(fs);
    channels.OpenForReplacement(1, "CALLS.BBS");
    channels.WriteText(1, "half a bulletin");
    ASSERT_NE(fs.TemporaryName(), "");
  }
  EXPECT_EQ(fs.TemporaryName(), "");
  EXPECT_EQ(fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "old bulletin");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST_F(ReplacementRulesTest, StaleTemporariesOfTheUserGoAndOthersStay) {
  fs.SetUserId(1000);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000aa", "killed run's");
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000aa", 1000, 1000);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000bb", "another user's");
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000bb", 1001, 1001);
  fs.AddFile("/bbs/.CALLS.BBS.00000000000000cc", "a living run's");
  fs.SetOwner("/bbs/.CALLS.BBS.00000000000000cc", 1000, 1000);
  fs.HoldLock("/bbs/.CALLS.BBS.00000000000000cc");
  fs.AddFile("/bbs/.CALLS.BBS.new0", "not of this form");
  fs.SetOwner("/bbs/.CALLS.BBS.new0", 1000, 1000);
  fs.AddFile("/bbs/.CALLS.BBX.0123456789abcdef", "another bulletin's");
  fs.SetOwner("/bbs/.CALLS.BBX.0123456789abcdef", 1000, 1000);
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  EXPECT_EQ(fs.List("/bbs"),
            (std::vector<std::string>{"/bbs/.CALLS.BBS.00000000000000bb",
                                      "/bbs/.CALLS.BBS.00000000000000cc", "/bbs/.CALLS.BBS.new0",
                                      "/bbs/.CALLS.BBX.0123456789abcdef", "/bbs/CALLS.BBS"}));
}

TEST_F(ReplacementRulesTest, ALivingRunsNamedTemporaryIsLeftByAnotherRunsCleanup) {
  fs.RefuseUnnamed();
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  ExpectALivingRunsTemporaryStays(fs, fs, "/bbs");
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "first run's");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// The user's own file put under the stale name between the cleanup's look and its open.
TEST_F(ReplacementRulesTest, StaleTemporaryReplacedAfterTheLookStays) {
  const std::string stale = "/bbs/.CALLS.BBS.00000000000000aa";
  fs.AddFile("/bbs/CALLS.BBS", "old");
  fs.AddFile(stale, "killed run's");
  fs.AddFile("/bbs/USERS.DAT", "the board's users");
  bool swapped = false;
  fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
    if (op == FsOp::Open && path == stale && !swapped) {
      swapped = true;
      fs.SwapEntries(stale, "/bbs/USERS.DAT");
    }
  });
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  fs.BeforeEachCall(nullptr);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(Contents(stale), "the board's users");
  EXPECT_EQ(Contents("/bbs/USERS.DAT"), "killed run's");
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "new");
}

// Another file put under the bulletin's name once the kernel has opened it (the opened one
// moved aside): the run stops there, and neither file is touched.
TEST_F(ReplacementRulesTest, AnotherFileUnderTheNameOnceOpenedIsNeverRenamedOver) {
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  fs.AddFile("/bbs/OTHER.BBS", "another file");
  bool opened = false, swapped = false;
  fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
    if (op == FsOp::Open && path == "/bbs/CALLS.BBS") opened = true;
    if (op == FsOp::Status && opened && !swapped) {
      swapped = true;
      fs.SwapEntries("/bbs/CALLS.BBS", "/bbs/OTHER.BBS");
    }
  });
  EXPECT_EQ(Replace("CALLS.BBS"), PathFileAccessError);
  fs.BeforeEachCall(nullptr);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "another file");
  EXPECT_EQ(Contents("/bbs/OTHER.BBS"), "old bulletin");
  EXPECT_EQ(fs.Calls(FsOp::Rename) + fs.Calls(FsOp::OpenUnnamed), 0);
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST_F(ReplacementRulesTest, OwnerAndGroupThatDifferBothCarryOver) {
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0640);
  fs.SetOwner("/bbs/CALLS.BBS", 1001, 1002);
  for (bool unnamed : {true, false}) {
    if (!unnamed) fs.RefuseUnnamed();
    EXPECT_EQ(Replace("CALLS.BBS"), 0);
    FileStatus status;
    ASSERT_EQ(fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
    EXPECT_EQ(status.owner, 1001u) << unnamed;
    EXPECT_EQ(status.group, 1002u) << unnamed;
    EXPECT_EQ(status.mode, 0640u) << unnamed;
    EXPECT_EQ(fs.Calls(FsOp::Rename), unnamed ? 1 : 2);
  }
}

TEST_F(ReplacementRulesTest, CommitGivesModeBeforeFlushAndKeepsTheLockUntilRenamed) {
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0640);
  for (bool unnamed : {true, false}) {
    if (!unnamed) fs.RefuseUnnamed();
    std::vector<FsOp> order;
    bool lockedAtRename = false;
    fs.BeforeEachCall([&](int, FsOp op, const std::string&) {
      if (op == FsOp::SetModeAndOwner || op == FsOp::Sync || op == FsOp::LinkHandle ||
          op == FsOp::Rename || op == FsOp::SyncDirectory) {
        order.push_back(op);
      }
      if (op == FsOp::Rename) lockedAtRename = fs.HoldsWriteLock(fs.TemporaryName());
    });
    EXPECT_EQ(Replace("CALLS.BBS"), 0);
    fs.BeforeEachCall(nullptr);
    // Made private at the start; then mode, flush, name, rename, the directory's flush.
    std::vector<FsOp> expected{FsOp::SetModeAndOwner, FsOp::SetModeAndOwner, FsOp::Sync,
                               FsOp::LinkHandle,      FsOp::Rename,          FsOp::SyncDirectory};
    if (unnamed) {
      expected.insert(expected.begin(), FsOp::SetModeAndOwner);  // private after the umask
    } else {
      std::erase(expected, FsOp::LinkHandle);  // created under its name
    }
    EXPECT_EQ(order, expected) << unnamed;
    EXPECT_TRUE(lockedAtRename) << unnamed;
    FileStatus status;
    ASSERT_EQ(fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
    EXPECT_EQ(status.mode, 0640u);
    EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "new");
  }
}

TEST_F(ReplacementRulesTest, StaleTemporaryCleanupNeverOpensThroughALink) {
  const std::string stale = "/bbs/.CALLS.BBS.00000000000000aa";
  fs.AddFile("/bbs/CALLS.BBS", "old");
  fs.AddDevice("/dev/tty9");
  fs.AddSymlink("/bbs/.CALLS.BBS.00000000000000bb", "/dev/tty9");  // there from the start
  fs.AddFile(stale, "killed run's");
  fs.AddSymlink("/bbs/.swap", "/dev/tty9");
  // Exchanged for a link to the device once the cleanup has looked at it.
  bool swapped = false;
  fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
    if (op == FsOp::Open && path == stale && !swapped) {
      swapped = true;
      fs.SwapEntries(stale, "/bbs/.swap");
    }
  });
  EXPECT_EQ(Replace("CALLS.BBS"), 0);
  fs.BeforeEachCall(nullptr);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(fs.OpenCount("/dev/tty9"), 0);
  EXPECT_EQ(Contents("/bbs/CALLS.BBS"), "new");
}

// What an attacker who owns directories of the bulletin's path does while root writes it:
// exchanges one of them (the bulletin's own, or one above it) with a link to a directory of
// root's, once, before any one call of the run: root's directories never change.
class DirectorySwapTest : public testing::TestWithParam<std::tuple<bool, bool, bool>> {};

// Every entry below the directory: path, mode, owner and the bytes or link target.
std::vector<std::string> Describe(VirtualFileSystem& fs, const std::string& directory) {
  std::vector<std::string> entries;
  for (const std::string& path : fs.List(directory)) {
    FileStatus status;
    std::string target;
    fs.PathStatus(path, false, &status);
    if (status.isSymlink) fs.ReadLink(path, &target);
    std::string bytes = status.isRegular ? fs.Contents(path).value_or("") : target;
    entries.push_back(path + " " + std::to_string(status.mode) + " " +
                      std::to_string(status.owner) + " " + bytes);
  }
  return entries;
}

void MakeSwapTree(VirtualFileSystem& fs, bool oldBulletin, bool unnamed) {
  constexpr std::uint32_t kOwner = 1000;
  fs.AddDirectory("/BBS/ATK/E/D");
  if (oldBulletin) fs.AddFile("/BBS/ATK/E/D/CALLS.BBS", "old", 0640);
  fs.AddSymlink("/BBS/ATK/E/LINK", "/ETC");
  fs.AddSymlink("/BBS/ATK/LINK", "/VAR");
  for (const char* path :
       {"/BBS/ATK", "/BBS/ATK/E", "/BBS/ATK/E/D", "/BBS/ATK/E/LINK", "/BBS/ATK/LINK"}) {
    fs.SetOwner(path, kOwner, kOwner);
  }
  fs.AddFile("/ETC/CALLS.BBS", "root's", 0600);
  fs.AddFile("/ETC/passwd", "root's", 0644);
  fs.AddFile("/VAR/D/CALLS.BBS", "root's", 04755);
  if (!unnamed) fs.RefuseUnnamed();
  fs.SetWorkingDirectory("/BBS");
}

// Runs the replacement of the bulletin, as the report does; the error raised, or 0.
int ReplaceBulletin(VirtualFileSystem& fs) {
  FileChannels channels(fs);
  int error = ErrorOf([&] {
    channels.OpenForReplacement(1, "\\BBS\\ATK\\E\\D\\CALLS.BBS");
    channels.WriteText(1, "new");
    channels.CloseFile(1);
  });
  ErrorOf([&] { channels.CloseAllFiles(); });
  return error;
}

TEST_P(DirectorySwapTest, NothingOutsideTheBulletinsDirectoryChanges) {
  auto [aboveIt, oldBulletin, unnamed] = GetParam();
  const std::string swapped = aboveIt ? "/BBS/ATK/E" : "/BBS/ATK/E/D";
  const std::string link = aboveIt ? "/BBS/ATK/LINK" : "/BBS/ATK/E/LINK";
  const std::string moved = aboveIt ? "/BBS/ATK/LINK/D" : "/BBS/ATK/E/LINK";  // D after it
  // The calls of an undisturbed run.
  int calls = 0;
  {
    VirtualFileSystem fs;
    MakeSwapTree(fs, oldBulletin, unnamed);
    ASSERT_EQ(ReplaceBulletin(fs), 0);
    calls = fs.AllCalls();
  }
  ASSERT_GT(calls, 10);
  for (int at = 0; at <= calls; ++at) {
    VirtualFileSystem fs;
    MakeSwapTree(fs, oldBulletin, unnamed);
    const std::vector<std::string> etc = Describe(fs, "/ETC"), var = Describe(fs, "/VAR");
    bool done = false;
    const int base = fs.AllCalls();  // those of the description
    fs.BeforeEachCall([&](int call, FsOp, const std::string&) {
      if (call - base == at && !done) {
        done = true;
        fs.SwapEntries(swapped, link);
      }
    });
    // The bulletin is written, or (the attacker's link on its way) the run stops with 75.
    const int error = ReplaceBulletin(fs);
    EXPECT_TRUE(error == 0 || error == PathFileAccessError) << at << " " << error;
    fs.BeforeEachCall(nullptr);
    EXPECT_EQ(fs.OpenHandles(), 0) << at;
    EXPECT_EQ(fs.TemporaryName(), "") << at;
    // Root's files: untouched, whenever the swap came.
    EXPECT_EQ(Describe(fs, "/ETC"), etc) << at;
    EXPECT_EQ(Describe(fs, "/VAR"), var) << at;
    // The bulletin's own directory holds the old or the new bulletin and nothing else.
    const std::string directory = done ? moved : "/BBS/ATK/E/D";
    std::vector<std::string> names = fs.Entries(directory);
    if (!names.empty()) {
      EXPECT_EQ(names, std::vector<std::string>{"CALLS.BBS"}) << at;
      std::string bytes = fs.Contents(directory + "/CALLS.BBS").value_or("<missing>");
      EXPECT_TRUE(bytes == "new" || (oldBulletin && bytes == "old")) << at << " " << bytes;
    } else {
      EXPECT_FALSE(oldBulletin) << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Swaps, DirectorySwapTest,
                         testing::Combine(testing::Bool(), testing::Bool(), testing::Bool()));

}  // namespace
}  // namespace orbendale