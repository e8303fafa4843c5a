/*
 * Checks which user a run works as, judged by who else could change the board's instruction file.
 * A table of shapes is laid on an in-memory disk and put to DecideBoardRights directly; later
 * tests send the same kind of board through a whole run or through FileChannels, to see that the
 * decision is carried out before DORVEX.CFG is read. Laying, deciding and running all work on the
 * fixture's one disk, so a board has to be laid before anything is asked of it.
 */
#include "runtime/files/board_rights.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/run_report.h"
#include "runtime/files/file_channels.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"
#include "support/user_file_builder.h"
#include "support/virtual_file_system.h"
#include "support/virtual_run.h"
#include "support/virtual_terminal.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kBbs = 1000;    // the board's account; group 1000 is its own
constexpr std::uint32_t kAlice = 1001;  // another account
constexpr std::uint32_t kStaff = 2000;  // a group of both
constexpr std::uint32_t kRunner = 500;  // an ordinary user who runs it

// One case: owner, group, mode and access list of the file and of its directory, who runs the
// board, and the answer wanted. The defaults describe root running root's own board with modes
// 0644 and 0755, so a row spells out only what differs from that.
struct BoardShape {
  const char* name;
  std::uint32_t fileOwner = 0, fileGroup = 0, fileMode = 0644;
  std::uint32_t dirOwner = 0, dirGroup = 0, dirMode = 0755;
  // Each entry pairs a flag with an id: {true, kStaff} names a group, {false, kAlice} a single
  // user.
  std::vector<AclWriter> fileAcl{}, dirAcl{};
  std::uint32_t runner = 0;
  bool overrides = true;  // root's rights, or the capabilities that pass over permissions
  BoardRightsKind expected = BoardRightsKind::Own;
  // Compared only where expected is BecomeUser; in other rows the 0 claims nothing.
  std::uint32_t becomes = 0;
};

// Read together, the rows follow one count: the users other than the runner who may write the
// file, or replace it through its directory. None gives Own, exactly one gives BecomeUser with
// that user, two or more give Refuse. A file of kAlice's in a directory of kBbs's counts two.
// Group writes in a directory count only without the sticky bit, since with it a member can't
// rename or remove what another owns: 0775 with kStaff is refused, 01775 is not. A run that can't
// pass over permissions keeps its rights whatever the count.
const BoardShape kShapes[] = {
    {.name = "root's own board"},
    {.name = "root's board, group root may write", .fileMode = 0664, .dirMode = 0775},
    {.name = "the account's board",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "the account's board, its private group may write",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .fileMode = 0664,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .dirMode = 0775,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "root's file in the account's directory (a rename replaces it)",
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "the account's file in root's directory",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "two accounts own file and directory",
     .fileOwner = kAlice,
     .fileGroup = kAlice,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .expected = BoardRightsKind::Refuse},
    {.name = "a group of two may write the file",
     .fileOwner = kBbs,
     .fileGroup = kStaff,
     .fileMode = 0664,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .expected = BoardRightsKind::Refuse},
    {.name = "a group of two may write the directory",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kStaff,
     .dirMode = 0775,
     .expected = BoardRightsKind::Refuse},
    {.name = "a sticky directory's group writes change nothing",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kStaff,
     .dirMode = 01775,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "everybody may write the file", .fileMode = 0666, .expected = BoardRightsKind::Refuse},
    {.name = "everybody may write root's directory",
     .dirMode = 0777,
     .expected = BoardRightsKind::Refuse},
    {.name = "root's sticky shared directory", .dirMode = 01777},
    {.name = "an access list lets another account write the file",
     .fileAcl = {{false, kAlice}},
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kAlice},
    {.name = "an access list lets another account write the account's directory",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .dirAcl = {{false, kAlice}},
     .expected = BoardRightsKind::Refuse},
    {.name = "an access list lets a group of two write the file",
     .fileAcl = {{true, kStaff}},
     .expected = BoardRightsKind::Refuse},
    {.name = "an access list lets the account's own group write",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .fileAcl = {{true, kBbs}},
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "an ordinary user's run keeps its rights",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .runner = kRunner,
     .overrides = false},
    {.name = "an ordinary user with the capabilities that pass over permissions",
     .fileOwner = kBbs,
     .fileGroup = kBbs,
     .dirOwner = kBbs,
     .dirGroup = kBbs,
     .runner = kRunner,
     .expected = BoardRightsKind::BecomeUser,
     .becomes = kBbs},
    {.name = "the runner's own board with capabilities",
     .fileOwner = kRunner,
     .fileGroup = kRunner,
     .dirOwner = kRunner,
     .dirGroup = kRunner,
     .runner = kRunner},
};

// Lay puts one shape on the disk; after it, Decide asks for the bare decision and Run carries out
// a whole run on the same disk.
class BoardRightsTest : public ::testing::Test {
 protected:
  BoardRightsTest() { SetGroups(); }

  // Called again by the table test after it replaces the disk, because the member lists go with
  // the old one. A group left out here has no known members, which the test with group 3000 relies
  // on.
  void SetGroups() {
    fs.SetGroupMembers(kBbs, {kBbs});
    fs.SetGroupMembers(kAlice, {kAlice});
    // Two members make a write right of this group the right of two accounts, whereas a group with
    // one member, such as kBbs, amounts to that one user.
    fs.SetGroupMembers(kStaff, {kBbs, kAlice});
    fs.SetGroupMembers(0, {0});
    fs.SetGroupMembers(kRunner, {kRunner});
  }

  // USERS.DAT takes the directory's owner rather than the file's, so a shape with two owners stays
  // a matter of DORVEX.CFG and the directory. CALLS.BBS is left out, so a test can tell from its
  // presence whether a run wrote its bulletin.
  void Lay(const BoardShape& shape) {
    fs.AddDirectory("/bbs", shape.dirMode);
    fs.SetOwner("/bbs", shape.dirOwner, shape.dirGroup);
    fs.AddFile("/bbs/DORVEX.CFG", "Board\r\n\r\nCALLS\r\nend\r\n", shape.fileMode);
    fs.SetOwner("/bbs/DORVEX.CFG", shape.fileOwner, shape.fileGroup);
    fs.AddFile("/bbs/USERS.DAT", UserFileBytes({3, 40}));
    fs.SetOwner("/bbs/USERS.DAT", shape.dirOwner, shape.dirGroup);
    fs.SetAcl("/bbs/DORVEX.CFG", shape.fileAcl);
    fs.SetAcl("/bbs", shape.dirAcl);
    fs.SetWorkingDirectory("/bbs");
    fs.SetUserId(shape.runner);
    fs.SetOverridesPermissions(shape.overrides);
  }

  // The status is read through the same handles that are passed on, so the decision concerns the
  // two objects held open and not whatever their paths may name later. Both handles are closed
  // again before the answer is returned.
  BoardRights Decide() {
    int file = fs.Open("/bbs/DORVEX.CFG", OpenRequest{});
    int directory = fs.OpenDirectory("/bbs");
    FileStatus fileStatus, directoryStatus;
    fs.Status(file, &fileStatus);
    fs.Status(directory, &directoryStatus);
    BoardRights rights = DecideBoardRights(fs, file, fileStatus, directory, directoryStatus);
    fs.Close(file);
    fs.Close(directory);
    return rights;
  }

  // The error that ended the run (0: none).
  int Run(RunRecord* record = nullptr) { return RunOnVirtual(fs, record); }

  VirtualFileSystem fs;
};

TEST_F(BoardRightsTest, EachBoardShapeGetsItsRunsRights) {
  for (const BoardShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    // A new disk for each row keeps the owners, modes and access lists of one shape from reaching
    // the next.
    fs = VirtualFileSystem();
    SetGroups();
    Lay(shape);
    BoardRights rights = Decide();
    EXPECT_EQ(rights.kind, shape.expected);
    if (shape.expected == BoardRightsKind::BecomeUser) {
      EXPECT_EQ(rights.user, shape.becomes);
    }
    // Own has nobody to name, not even in the row where an ordinary user runs a board that kBbs
    // owns.
    if (shape.expected == BoardRightsKind::Own) {
      EXPECT_TRUE(rights.writers.empty());
    }
  }
}

// Without the EIO this is the table's "the account's file in root's directory", which gives
// BecomeUser. The Refuse therefore comes from the unreadable list alone: an unknown list is not
// taken for an empty one.
TEST_F(BoardRightsTest, AnAccessListThatCannotBeReadCouldNameAnybody) {
  Lay(BoardShape{.name = "", .fileOwner = kBbs, .fileGroup = kBbs});
  fs.SetAcl("/bbs/DORVEX.CFG", {}, EIO);
  EXPECT_EQ(Decide().kind, BoardRightsKind::Refuse);
}

// Mode 0664 lets the file's group write, so its members matter. If the unknown membership were
// taken for an empty one, kBbs would be the only writer and the answer would be BecomeUser.
TEST_F(BoardRightsTest, AGroupWhoseMembersCannotBeToldIsNoOneUser) {
  Lay(BoardShape{.name = "", .fileOwner = kBbs, .fileGroup = 3000, .fileMode = 0664});
  EXPECT_EQ(Decide().kind, BoardRightsKind::Refuse);  // group 3000: no members known
}

TEST_F(BoardRightsTest, HostsWhoseModeBitsNameNobodyGoByTheAccessListAlone) {
  // Windows' files carry mode 0666 for "not read-only": nobody is named by it.
  Lay(BoardShape{.name = "", .fileMode = 0666, .dirMode = 0777});
  // Either of these modes is refused in the table, so the Own that follows shows that this trait
  // takes the mode bits out of the count.
  fs.SetTraits(HostTraits{.writersInAclOnly = true});
  EXPECT_EQ(Decide().kind, BoardRightsKind::Own);
  // Access lists still count with the trait set: kStaff stands for two accounts, which is one too
  // many.
  fs.SetAcl("/bbs", {{true, kStaff}});
  EXPECT_EQ(Decide().kind, BoardRightsKind::Refuse);
}

TEST_F(BoardRightsTest, RootsRunInTheAccountsBoardIsThatAccountsRun) {
  Lay(BoardShape{
      .name = "", .fileOwner = kBbs, .fileGroup = kBbs, .dirOwner = kBbs, .dirGroup = kBbs});
  EXPECT_EQ(Run(), 0);
  // An assertion, not an expectation, because the next lines dereference the optional.
  ASSERT_TRUE(fs.BecameUser());
  EXPECT_EQ(fs.BecameUser()->first, kBbs);
  EXPECT_EQ(fs.BecameUser()->second, kBbs);
  // Lay made no CALLS.BBS, so the one found here was written by the run, and its owner shows which
  // user the run was at that moment.
  FileStatus bulletin;
  ASSERT_EQ(fs.PathStatus("/bbs/CALLS.BBS", false, &bulletin), 0);
  EXPECT_EQ(bulletin.owner, kBbs) << "the bulletin is the account's";
}

TEST_F(BoardRightsTest, ABoardOfSeveralAccountsIsRefusedBeforeAnyByteIsRead) {
  Lay(BoardShape{
      .name = "", .fileOwner = kAlice, .fileGroup = kAlice, .dirOwner = kBbs, .dirGroup = kBbs});
  RunRecord record;
  EXPECT_EQ(Run(&record), 75);
  EXPECT_EQ(record.refusal.reason, WalkRefusal::SharedInstructions);
  // Both are named: kAlice, who owns the file, and kBbs, who could replace it through the
  // directory.
  EXPECT_EQ(record.refusal.board.writers.size(), 2u);
  // The count covers the whole disk, so zero means that the refusal was reached from owners, modes
  // and lists without looking at any file's contents.
  EXPECT_EQ(fs.Calls(FsOp::ReadAt), 0) << "DORVEX.CFG was read";
  EXPECT_FALSE(fs.BecameUser());
  EXPECT_FALSE(fs.Exists("/bbs/CALLS.BBS"));
}

// The decision itself is BecomeUser, as for the same board in the test of root's run; only the
// change fails. The run then ends with error 75 instead of going on with root's rights.
TEST_F(BoardRightsTest, NoWayToBecomeTheAccountIsRefusedBeforeAnyByteIsRead) {
  Lay(BoardShape{
      .name = "", .fileOwner = kBbs, .fileGroup = kBbs, .dirOwner = kBbs, .dirGroup = kBbs});
  fs.RefuseUserChange();
  RunRecord record;
  EXPECT_EQ(Run(&record), 75);
  EXPECT_EQ(record.refusal.reason, WalkRefusal::NoUserChange);
  // The refusal keeps the decision with it, so a report can still name the account that was
  // wanted.
  EXPECT_EQ(record.refusal.board.user, kBbs);
  EXPECT_EQ(fs.Calls(FsOp::ReadAt), 0);
  EXPECT_FALSE(fs.Exists("/bbs/CALLS.BBS"));
}

// Swaps DORVEX.CFG for another file as the process changes users.
class SwapOnUserChange final : public ForwardingFileSystem {
 public:
  explicit SwapOnUserChange(VirtualFileSystem& target)
      : ForwardingFileSystem(target), fs_(target) {}
  // The swap comes before the forwarded change. The file judged under the old rights and the file
  // that the new user finds under the same name are then two different ones.
  int BecomeUser(std::uint32_t user, std::uint32_t group) override {
    fs_.SwapEntries("/bbs/DORVEX.CFG", "/bbs/OTHER.CFG");
    return ForwardingFileSystem::BecomeUser(user, group);
  }

 private:
  VirtualFileSystem& fs_;
};

// OTHER.CFG has the same owner as the file that was judged, so judging its rights afresh would
// find nothing to object to. Only a comparison of the file opened after the change with the one
// judged before it can give Mismatch.
TEST_F(BoardRightsTest, AnotherFileUnderTheNameOnceTheAccountOpensItIsRefused) {
  Lay(BoardShape{
      .name = "", .fileOwner = kBbs, .fileGroup = kBbs, .dirOwner = kBbs, .dirGroup = kBbs});
  fs.AddFile("/bbs/OTHER.CFG", "Other\r\nC:\\SECRET\\\r\nC:\\SECRET\\X\r\nend\r\n");
  fs.SetOwner("/bbs/OTHER.CFG", kBbs, kBbs);
  SwapOnUserChange swapping(fs);
  FileChannels channels(swapping);
  EXPECT_EQ(ErrorOf([&] { channels.OpenInstructions(1, "DORVEX.CFG"); }), PathFileAccessError);
  EXPECT_EQ(channels.LastRefusal().reason, WalkRefusal::Mismatch);
  EXPECT_EQ(fs.Calls(FsOp::ReadAt), 0);
}

// Permissions are checked when a file is opened, so a handle opened as root would keep root's
// access after the change of user. The wrapper counts the disk's open handles at the moment the
// change is asked for.
TEST_F(BoardRightsTest, NothingOpenedWithRootsRightsOutlivesTheChange) {
  Lay(BoardShape{
      .name = "", .fileOwner = kBbs, .fileGroup = kBbs, .dirOwner = kBbs, .dirGroup = kBbs});
  struct CountAtChange final : ForwardingFileSystem {
    explicit CountAtChange(VirtualFileSystem& target) : ForwardingFileSystem(target), fs(target) {}
    int BecomeUser(std::uint32_t user, std::uint32_t group) override {
      openAtChange = fs.OpenHandles();
      return ForwardingFileSystem::BecomeUser(user, group);
    }
    VirtualFileSystem& fs;
    // Stays -1 if BecomeUser is not called, so the comparison with 0 fails in that case too
    // instead of passing unnoticed.
    int openAtChange = -1;
  } counting(fs);
  FileChannels channels(counting);
  channels.OpenInstructions(1, "DORVEX.CFG");
  EXPECT_EQ(counting.openAtChange, 0);
  channels.CloseAllFiles();
}

}  // namespace
}  // namespace orbendale
