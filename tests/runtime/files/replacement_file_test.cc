// The replacement on the in-memory file system, where each case can be set up exactly: its
// own calls (BeginReplacement, Commit, Discard, its destructor), then its rules as the run's
// channels and the run itself meet them.
#include "runtime/files/replacement_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "report/run_report.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "support/channel_replacement.h"
#include "support/error_capture.h"
#include "support/living_run_temporary.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

// The in-memory host's umask.
constexpr std::uint32_t kUmask = 022;
constexpr const char* kStem = "/bbs/.CALLS.BBS.";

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

TEST(WritesInPlaceInsteadTest, OnlyWhereNoNewFileCanBeMadeOrGivenTheOldOwner) {
  EXPECT_TRUE(WritesInPlaceInstead(-EACCES));  // a directory the run may not add to
  EXPECT_TRUE(WritesInPlaceInstead(-EPERM));   // an owner or group the run cannot give
  EXPECT_FALSE(WritesInPlaceInstead(0));
  EXPECT_FALSE(WritesInPlaceInstead(-EIO));
  EXPECT_FALSE(WritesInPlaceInstead(-ENOSPC));
}

// The replacement's own calls on /bbs/CALLS.BBS: the walk of the name, the old bulletin (where
// there is one) opened for writing as the run opens it, then the replacement.
struct Scene {
  Scene(bool unnamed, bool oldBulletin) {
    fs.AddDirectory("/bbs");
    if (oldBulletin) {
      fs.AddFile("/bbs/CALLS.BBS", "old bulletin", 0640);
      fs.SetOwner("/bbs/CALLS.BBS", 1001, 1002);
    }
    if (!unnamed) fs.RefuseUnnamed();
  }
  // followLast false: a link at the name is the entry, to be replaced itself (the viewer's -o).
  void Walk(bool followLast = true) {
    entry = WalkHostPath(fs, "/bbs/CALLS.BBS", HostStep::OpenOutput, followLast, &refusal);
    hadOld = entry.exists && !entry.status.isSymlink;
    if (hadOld) {
      ASSERT_EQ(
          OpenWalked(fs, entry, OpenRequest{.access = FileAccess::Write}, &old, &opened, &refusal),
          0);
    }
  }
  int Begin() {
    return BeginReplacement(fs, entry, hadOld ? &opened : nullptr, &replacement, &refusal);
  }
  bool Write(const std::string& bytes) {
    return fs.Write(replacement->File(), bytes.data(), bytes.size()) ==
           static_cast<std::int64_t>(bytes.size());
  }
  // Lets go of all the test holds: whatever is left then is the replacement's doing.
  void End() {
    replacement.reset();
    old.Close();
    entry.directory.Close();
  }

  VirtualFileSystem fs;
  WalkedEntry entry;
  bool hadOld = false;
  HeldHandle old;
  FileStatus opened;
  WalkRefusalDetail refusal;
  std::unique_ptr<Replacement> replacement;
};

std::string CaseName(bool unnamed, bool oldBulletin) {
  return std::string(unnamed ? "unnamed" : "named") + (oldBulletin ? ", old bulletin" : ", none");
}

TEST(ReplacementTest, CommitPutsTheNewFileUnderTheNameWithTheOldFilesModeAndOwner) {
  for (bool unnamed : {true, false}) {
    for (bool oldBulletin : {true, false}) {
      SCOPED_TRACE(CaseName(unnamed, oldBulletin));
      Scene scene(unnamed, oldBulletin);
      scene.Walk();
      ASSERT_EQ(scene.Begin(), 0);
      ASSERT_TRUE(scene.Write("new"));
      EXPECT_EQ(scene.fs.Contents("/bbs/CALLS.BBS").value_or("<missing>"),
                oldBulletin ? "old bulletin" : "<missing>");
      EXPECT_EQ(scene.replacement->Commit(), 0);
      scene.End();
      EXPECT_EQ(scene.fs.Contents("/bbs/CALLS.BBS"), "new");
      FileStatus status;
      ASSERT_EQ(scene.fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
      EXPECT_EQ(status.mode, oldBulletin ? 0640u : 0666u & ~kUmask);
      EXPECT_EQ(status.owner, oldBulletin ? 1001u : 0u);
      EXPECT_EQ(status.group, oldBulletin ? 1002u : 0u);
      EXPECT_EQ(scene.fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
      EXPECT_EQ(scene.fs.TemporaryName(), "");
      EXPECT_EQ(scene.fs.OpenHandles(), 0);
    }
  }
}

// However a replacement ends short of its rename (let go unused, discarded, a call of its
// start or its commit failing), the old bulletin stays as it was, and the temporary file, its
// name for the signals, its lock and every handle are gone.
TEST(ReplacementTest, WhateverEndsItBeforeTheRenameLeavesTheOldFileAndNothingElse) {
  enum class At { Nowhere, Begin, Commit, Discard };
  struct Ending {
    const char* what;
    At at;
    FsOp op = FsOp::Open;
    int error = 0;
  };
  const std::vector<Ending> endings{
      {"let go unused", At::Nowhere},
      {"discarded", At::Discard},
      {"its lock refused", At::Begin, FsOp::HoldWriteLock, EIO},
      {"its lock's handle refused", At::Begin, FsOp::Duplicate, EMFILE},
      {"an owner it cannot give", At::Begin, FsOp::SetModeAndOwner, EPERM},
      {"its mode at the commit", At::Commit, FsOp::SetModeAndOwner, EIO},
      {"its flush", At::Commit, FsOp::Sync, EIO},
      {"its name", At::Commit, FsOp::LinkHandle, ENOSPC},
      {"its close", At::Commit, FsOp::Close, EIO},
      {"the rename", At::Commit, FsOp::Rename, EIO},
  };
  for (const Ending& ending : endings) {
    for (bool unnamed : {true, false}) {
      for (bool oldBulletin : {true, false}) {
        // A named temporary file is made under its name: no link to fail.
        if (ending.op == FsOp::LinkHandle && !unnamed) continue;
        SCOPED_TRACE(std::string(ending.what) + ", " + CaseName(unnamed, oldBulletin));
        Scene scene(unnamed, oldBulletin);
        scene.Walk();
        if (ending.at == At::Begin) {
          scene.fs.Inject({ending.op, "", ending.error});
          EXPECT_LT(scene.Begin(), 0);
          EXPECT_EQ(scene.replacement, nullptr);
        } else {
          ASSERT_EQ(scene.Begin(), 0);
          ASSERT_TRUE(scene.Write("half a bulletin"));
          ASSERT_NE(scene.fs.Calls(FsOp::Open) + scene.fs.Calls(FsOp::OpenUnnamed), 0);
          if (ending.at == At::Discard) {
            EXPECT_EQ(scene.replacement->Discard(), 0);
          }
          if (ending.at == At::Commit) {
            scene.fs.Inject({ending.op, "", ending.error});
            EXPECT_EQ(scene.replacement->Commit(), -ending.error);
          }
        }
        scene.End();
        EXPECT_EQ(scene.fs.Contents("/bbs/CALLS.BBS").value_or("<missing>"),
                  oldBulletin ? "old bulletin" : "<missing>");
        EXPECT_EQ(scene.fs.List("/bbs"), oldBulletin ? std::vector<std::string>{"/bbs/CALLS.BBS"}
                                                     : std::vector<std::string>{});
        EXPECT_EQ(scene.fs.TemporaryName(), "");
        EXPECT_EQ(scene.fs.Calls(FsOp::Rename), ending.op == FsOp::Rename ? 1 : 0);
        EXPECT_EQ(scene.fs.OpenHandles(), 0);
      }
    }
  }
}

// Between the walk and the replacement another program changes the entry under the name: the
// replacement refuses before it makes anything, and every file stays as that program left it.
TEST(ReplacementTest, AnEntryNoLongerWhatTheWalkFoundIsRefusedBeforeAnythingIsMade) {
  struct Change {
    const char* what;
    bool oldBulletin;
    bool link;  // the name is a link, itself to be replaced (the viewer's -o)
    std::function<void(VirtualFileSystem&)> make;
  };
  const std::vector<Change> changes{
      {"the old file moved aside for another", true, false,
       [](VirtualFileSystem& fs) {
         fs.AddFile("/bbs/OTHER.BBS", "another file");
         fs.SwapEntries("/bbs/CALLS.BBS", "/bbs/OTHER.BBS");
       }},
      {"the old file removed", true, false,
       [](VirtualFileSystem& fs) { fs.RemoveEntry("/bbs/CALLS.BBS"); }},
      {"a file put where there was none", false, false,
       [](VirtualFileSystem& fs) { fs.AddFile("/bbs/CALLS.BBS", "another file"); }},
      {"a link put where there was none", false, false,
       [](VirtualFileSystem& fs) { fs.AddSymlink("/bbs/CALLS.BBS", "/etc/passwd"); }},
      {"the link exchanged for another", false, true,
       [](VirtualFileSystem& fs) {
         fs.AddSymlink("/bbs/OTHER.BBS", "/etc/passwd");
         fs.SwapEntries("/bbs/CALLS.BBS", "/bbs/OTHER.BBS");
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Scene scene(true, change.oldBulletin);
    scene.fs.AddFile("/etc/passwd", "root's");
    if (change.link) scene.fs.AddSymlink("/bbs/CALLS.BBS", "/etc/passwd");
    scene.Walk(!change.link);
    change.make(scene.fs);
    const std::vector<std::string> before = scene.fs.List("/");
    const int calls = scene.fs.AllCalls();
    EXPECT_EQ(ErrorOf([&] { scene.Begin(); }), PathFileAccessError);
    EXPECT_EQ(scene.refusal.reason, WalkRefusal::Mismatch);
    EXPECT_EQ(scene.refusal.hostPath, "/bbs/CALLS.BBS");
    EXPECT_EQ(scene.fs.AllCalls(), calls + 1) << "only the look at the entry";
    scene.End();
    EXPECT_EQ(scene.fs.List("/"), before);
    EXPECT_EQ(scene.fs.Contents("/etc/passwd"), "root's");
    EXPECT_EQ(scene.fs.OpenHandles(), 0);
  }
}

// The link the viewer's -o names, still there: the new file takes the name, the link's file
// stays.
TEST(ReplacementTest, AnUnchangedLinkAtTheNameIsReplacedItself) {
  Scene scene(true, false);
  scene.fs.AddFile("/etc/passwd", "root's");
  scene.fs.AddSymlink("/bbs/CALLS.BBS", "/etc/passwd");
  scene.Walk(false);
  ASSERT_EQ(scene.Begin(), 0);
  ASSERT_TRUE(scene.Write("new"));
  EXPECT_EQ(scene.replacement->Commit(), 0);
  scene.End();
  FileStatus status;
  ASSERT_EQ(scene.fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
  EXPECT_TRUE(status.isRegular);
  EXPECT_EQ(scene.fs.Contents("/bbs/CALLS.BBS"), "new");
  EXPECT_EQ(scene.fs.Contents("/etc/passwd"), "root's");
  EXPECT_EQ(scene.fs.OpenHandles(), 0);
}

// The rules as the run meets them, through its channels (OpenForReplacement, CloseFile).
class ReplacementRulesTest : public testing::Test {
 protected:
  ReplacementRulesTest() {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
  }

  int Replace(const std::string& name, const std::string& bytes = "new") {
    FileChannels channels(fs);
    int error = ReplaceThroughChannels(channels, name, bytes);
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
  int error = ReplaceThroughChannels(channels, "\\BBS\\ATK\\E\\D\\CALLS.BBS");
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

// The temporary file: its lock where the file system has none, its name taken only where no
// other file has it, and the name known to the stopping signals before the file has it.

struct BulletinDirectory {
  explicit BulletinDirectory(bool unnamedFiles, bool oldBulletin = true) {
    fs.AddDirectory("/bbs");
    fs.SetWorkingDirectory("/bbs");
    if (oldBulletin) fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
    if (!unnamedFiles) fs.RefuseUnnamed();
  }
  // Writes the bulletin as the run does; the error raised, or 0.
  int Replace() {
    FileChannels channels(fs);
    return ReplaceThroughChannels(channels, "CALLS.BBS");
  }
  VirtualFileSystem fs;
};

// The call that gives the temporary file its name: the link of an unnamed file, or the
// exclusive create of a named one.
bool NamesTheTemporary(FsOp op, const std::string& path) {
  return (op == FsOp::LinkHandle || op == FsOp::Open) && path.starts_with(kStem);
}

// A file system without locks answers the lock call with ENOLCK or EINVAL: nothing is taken
// for litter there, so the bulletin is replaced all the same.
TEST(TemporaryFileTest, WithoutLocksTheBulletinIsStillReplaced) {
  for (int error : {EINVAL, ENOLCK}) {
    for (bool unnamedFiles : {true, false}) {
      for (bool oldBulletin : {true, false}) {
        SCOPED_TRACE(std::to_string(error) + (unnamedFiles ? " unnamed" : " named") +
                     (oldBulletin ? ", old bulletin" : ", none yet"));
        BulletinDirectory board(unnamedFiles, oldBulletin);
        board.fs.Inject({FsOp::HoldWriteLock, "", error});
        EXPECT_EQ(board.Replace(), 0);
        EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), "new");
        EXPECT_EQ(board.fs.List("/bbs"), std::vector<std::string>{"/bbs/CALLS.BBS"});
        EXPECT_EQ(board.fs.OpenHandles(), 0);
      }
    }
  }
}

// Another program takes every name the run tries just before the run does: the run fails, and
// each of those files stays as that program made it, the last one tried too.
TEST(TemporaryFileTest, NamesAllTakenFailTheRunAndLeaveTheOtherProgramsFiles) {
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed at first" : "named from the start");
    BulletinDirectory board(unnamedFiles);
    std::vector<std::string> taken;
    board.fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
      if (!NamesTheTemporary(op, path) || board.fs.Exists(path)) return;
      board.fs.AddFile(path, "another program's");
      taken.push_back(path);
    });
    EXPECT_NE(board.Replace(), 0);
    board.fs.BeforeEachCall({});
    ASSERT_FALSE(taken.empty());
    for (const std::string& path : taken) {
      EXPECT_EQ(board.fs.Contents(path).value_or("<gone>"), "another program's") << path;
    }
    EXPECT_EQ(board.fs.List("/bbs").size(), taken.size() + 1);
    EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), "old bulletin");
    EXPECT_EQ(board.fs.TemporaryName(), "");
    EXPECT_EQ(board.fs.OpenHandles(), 0);
  }
}

// A stopping signal at the naming call finds the name already, so whether the call made it
// or not, the handler removes it: at that moment the name given is the one being made.
TEST(TemporaryFileTest, TheNameIsGivenToTheSignalsBeforeTheFileHasIt) {
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed at first" : "named from the start");
    BulletinDirectory board(unnamedFiles);
    std::vector<std::string> named, known;
    board.fs.BeforeEachCall([&](int, FsOp op, const std::string& path) {
      if (!NamesTheTemporary(op, path)) return;
      named.push_back(path);
      known.push_back(board.fs.TemporaryName());
    });
    EXPECT_EQ(board.Replace(), 0);
    board.fs.BeforeEachCall({});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(known, named);
    EXPECT_EQ(board.fs.TemporaryName(), "");
  }
}

// The cleanup of temporary files that killed runs left beside the bulletin: only names of the
// run's own exact form go, ".CALLS.BBS." and sixteen lower-case hexadecimal digits.
TEST(StaleTemporaryCleanupTest, OnlyNamesOfTheExactFormGo) {
  const std::vector<std::string> near{
      ".CALLS.BBS.0123456789abcde",    // fifteen digits
      ".CALLS.BBS.0123456789abcdef0",  // seventeen
      ".CALLS.BBS.0123456789abcdef.",  // a seventeenth character that is no digit
      ".CALLS.BBS.0123456789ABCDEF",   // upper case
      ".CALLS.BBS.0123456789abcdeg",   // a letter beyond f
      ".CALLS.BBS.01234567-9abcdef",   // a sign among the digits
      ".CALLS.BBS0123456789abcdef0",   // no point before the digits
      "CALLS.BBS.0123456789abcdef",    // no leading point
      ".calls.bbs.0123456789abcdef",   // another spelling of the bulletin's name
      ".CALLS.BB.0123456789abcdef0",   // another file's
  };
  VirtualFileSystem fs;
  fs.AddDirectory("/bbs");
  fs.SetWorkingDirectory("/bbs");
  fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
  fs.AddFile("/bbs/.CALLS.BBS.0123456789abcdef", "a killed run's");
  for (const std::string& name : near) fs.AddFile("/bbs/" + name, "another program's");
  FileChannels channels(fs);
  ASSERT_EQ(ReplaceThroughChannels(channels, "CALLS.BBS"), 0);
  EXPECT_FALSE(fs.Exists("/bbs/.CALLS.BBS.0123456789abcdef"));
  for (const std::string& name : near) {
    EXPECT_EQ(fs.Contents("/bbs/" + name).value_or("<gone>"), "another program's") << name;
  }
  EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS"), "new");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

// How a run's replacement ends where the file system lacks something: no unnamed temporary
// files, no flush of a directory. The bulletin is in place all the same, with the mode a new
// file gets there.

struct RunBoard {
  RunBoard() {
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n");
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({5, 7, 9, 120, 1, 30}));
    fs.SetWorkingDirectory("/bbs");
  }
  // The run's console output: the banner alone when nothing went wrong.
  std::string Run() {
    VirtualTerminal terminal(25, 80, /*outputTerminal=*/false);
    RunRecord record;
    EXPECT_EQ(RunReport(fs, terminal, &record), 0);
    EXPECT_FALSE(record.failed) << "error " << (record.errorId & 0xFF);
    EXPECT_EQ(fs.OpenHandles(), 0);
    EXPECT_EQ(fs.TemporaryName(), "");
    return terminal.output;
  }
  VirtualFileSystem fs;
};

const std::string kBannerOnly = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

// Without unnamed files the temporary is made private under its name; the new bulletin then
// gets what any new file gets, 0666 less the umask, not that private mode.
TEST(ReplacementEndsTest, ANewBulletinWithoutUnnamedFilesGetsTheUsualModeNotThePrivateOne) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    RunBoard board;
    if (!unnamed) board.fs.RefuseUnnamed();
    EXPECT_EQ(board.Run(), kBannerOnly);
    FileStatus status;
    ASSERT_EQ(board.fs.PathStatus("/bbs/CALLS.BBS", false, &status), 0);
    EXPECT_EQ(status.mode, 0666u & ~kUmask);
  }
}

// A directory that cannot be flushed (EINVAL: no such flush there) still holds the renamed
// bulletin: the run says nothing and the new bulletin is in place.
TEST(ReplacementEndsTest, ADirectoryFlushTheFileSystemLacksStillEndsWithTheNewBulletin) {
  RunBoard clean;
  clean.Run();
  const std::string fresh = clean.fs.Contents("/bbs/CALLS.BBS").value_or("<none>");
  for (bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "old bulletin" : "no bulletin");
    RunBoard board;
    if (hadOld) board.fs.AddFile("/bbs/CALLS.BBS", "old bulletin");
    board.fs.Inject({FsOp::SyncDirectory, "", EINVAL});
    EXPECT_EQ(board.Run(), kBannerOnly);
    EXPECT_EQ(board.fs.Calls(FsOp::SyncDirectory), 1);
    EXPECT_EQ(board.fs.Contents("/bbs/CALLS.BBS"), fresh);
    EXPECT_EQ(board.fs.Entries("/bbs"),
              (std::vector<std::string>{"DORVEX.CFG", "USERS.DAT", "CALLS.BBS"}));
  }
}

}  // namespace
}  // namespace orbendale