// What every FileSystem must do, asked of the POSIX host's, the in-memory one the tests run
// on, and the check's staged one, so that the fakes cannot drift from the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "check/staged_file_system.h"
#include "host/file_system.h"
#include "support/end_to_end.h"
#include "support/fake_write_probe.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

// A directory holding the file OLD ("old"), the link LINK to it and the directory SUB, on
// the file system under test.
class Board {
 public:
  virtual ~Board() = default;
  virtual FileSystem& fs() = 0;
  // Must be absolute and begin with a slash: SetUp skips the first character and walks the rest
  // from the drive's root.
  virtual std::string directory() const = 0;  // its host path
};

class PosixBoard final : public Board {
 public:
  PosixBoard() {
    // The link's text is the bare name, not a full path, so that reading it back gives "OLD" here
    // just as on the in-memory board.
    dir_.Write("OLD", "old");
    ::symlink("OLD", dir_.PathOf("LINK").c_str());
    dir_.MakeDirectory("SUB");
  }
  FileSystem& fs() override { return HostFileSystem(); }
  std::string directory() const override { return dir_.path(); }

 private:
  TempDirectory dir_;
};

class VirtualBoard : public Board {
 public:
  VirtualBoard() {
    host_.AddFile("/bbs/OLD", "old");
    host_.AddSymlink("/bbs/LINK", "OLD");
    host_.AddDirectory("/bbs/SUB");
  }
  FileSystem& fs() override { return host_; }
  std::string directory() const override { return "/bbs"; }

 protected:
  // Protected because StagedBoard lays its own file system over this host, after the constructor
  // here has filled it.
  VirtualFileSystem host_;
};

// The check's file system over the in-memory host: the changes stay in memory.
class StagedBoard final : public VirtualBoard {
 public:
  FileSystem& fs() override { return staged_; }

 private:
  FakeWriteProbe probe_;
  // Initialised from probe_, so it has to stay declared after it; host_ belongs to the base class
  // and is complete by then.
  StagedFileSystem staged_{host_, probe_};
};

// Holds a factory rather than a board, so that SetUp builds a fresh one per test and no change
// made by one test reaches the next.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<Board>()> make;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter, so a failure
// shows the kind's name instead of the struct's raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class FileSystemContractTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    board_ = GetParam().make();
    // The board's directory, walked by handles from the drive's root.
    directory_ = fs().OpenDriveRoot('C');
    std::string path = board_->directory();
    // Starts at 1 to skip the leading slash. "/bbs" takes one round: no further slash, so end is
    // 4, the entry is "bbs", and at becomes 5, past the end.
    for (std::size_t at = 1; directory_ >= 0 && at < path.size();) {
      std::size_t end = std::min(path.find('/', at), path.size());
      FileStatus status;
      int next = fs().OpenEntryAt(directory_, path.substr(at, end - at), &status);
      // The parent is closed whether or not the next entry opened, so one handle is held at a
      // time. A refusal leaves its negative errno in directory_, which ends the loop and fails the
      // assertion below.
      fs().Close(directory_);
      directory_ = next;
      at = end + 1;
    }
    ASSERT_GE(directory_, 0) << board_->directory();
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion in SetUp, when directory_ may hold an error
    // instead of a handle.
    if (directory_ >= 0) fs().Close(directory_);
  }

  FileSystem& fs() { return board_->fs(); }

  // The bytes of the entry, opened for reading; "<-errno>" when refused.
  std::string Read(const std::string& name) {
    int file = fs().OpenAt(directory_, name, OpenRequest{});
    if (file < 0) return "<" + std::to_string(file) + ">";
    // Room for the short contents used here; a file of more than 64 bytes would fail the
    // end-of-file check below.
    std::string bytes(64, '\0');
    std::int64_t count = fs().ReadAt(file, bytes.data(), bytes.size(), 0);
    // A read at the end must give 0, not an error: "old" gives 3, then 0 at offset 3. The max
    // keeps a failed first read's negative count from becoming an offset.
    EXPECT_EQ(fs().ReadAt(file, bytes.data(), bytes.size(), std::max<std::int64_t>(count, 0)), 0);
    EXPECT_EQ(fs().Close(file), 0);
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    return bytes;
  }

  // Creates the entry with the bytes; the handle is closed.
  void Create(const std::string& name, const std::string& bytes) {
    int file = fs().OpenAt(
        directory_, name,
        OpenRequest{.access = FileAccess::Write, .create = true, .exclusive = true, .mode = 0644});
    // A failure here returns from Create alone; the calling test carries on.
    ASSERT_GE(file, 0) << name;
    EXPECT_EQ(fs().Write(file, bytes.data(), bytes.size()),
              static_cast<std::int64_t>(bytes.size()));
    FileStatus status;
    // Asked before the close: the size must already count the bytes written through the open
    // handle.
    EXPECT_EQ(fs().Status(file, &status), 0);
    EXPECT_TRUE(status.isRegular);
    EXPECT_EQ(status.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(fs().Close(file), 0);
  }

  std::unique_ptr<Board> board_;
  int directory_ = -1;
};

TEST_P(FileSystemContractTest, EntriesAreOpenedThemselvesAndTheirKindTold) {
  const struct {
    const char* name;
    bool directory, regular, link;
  } cases[] = {
      {"OLD", false, true, false}, {"LINK", false, false, true}, {"SUB", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileStatus status;
    int entry = fs().OpenEntryAt(directory_, c.name, &status);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(status.isDirectory, c.directory);
    EXPECT_EQ(status.isRegular, c.regular);
    EXPECT_EQ(status.isSymlink, c.link);
    std::string target;
    // The handle is the link itself, so its text is read without naming it again; a handle of
    // anything else gives -EINVAL.
    EXPECT_EQ(fs().ReadLinkAt(entry, &target), c.link ? 0 : -EINVAL);
    if (c.link) {
      EXPECT_EQ(target, "OLD");
    }
    FileStatus again;
    EXPECT_EQ(fs().StatusAt(directory_, c.name, &again), 0);
    EXPECT_EQ(again.isSymlink, c.link);
    EXPECT_EQ(fs().Close(entry), 0);
  }
  FileStatus status;
  EXPECT_EQ(fs().OpenEntryAt(directory_, "MISSING", &status), -ENOENT);
}

TEST_P(FileSystemContractTest, OpenAtNeverFollowsALinkNorCreatesOverAFile) {
  EXPECT_EQ(Read("OLD"), "old");
  EXPECT_EQ(Read("LINK"), "<" + std::to_string(-ELOOP) + ">");
  EXPECT_EQ(Read("MISSING"), "<" + std::to_string(-ENOENT) + ">");
  EXPECT_EQ(
      fs().OpenAt(directory_, "OLD",
                  OpenRequest{.access = FileAccess::Write, .create = true, .exclusive = true}),
      -EEXIST);
  // The refused create must not have emptied the file either.
  EXPECT_EQ(Read("OLD"), "old");
}

TEST_P(FileSystemContractTest, AFileMadeIsReadBackAndRenamedOverAnother) {
  Create("NEW", "new bytes");
  EXPECT_EQ(Read("NEW"), "new bytes");
  EXPECT_EQ(fs().RenameAt(directory_, "NEW", "OLD"), 0);
  EXPECT_EQ(Read("OLD"), "new bytes");
  EXPECT_EQ(Read("NEW"), "<" + std::to_string(-ENOENT) + ">");
}

TEST_P(FileSystemContractTest, AListingHasEveryEntryAndNoDots) {
  Create("NEW", "");
  std::vector<std::string> names;
  ASSERT_EQ(fs().ReadDirectoryAt(directory_, &names), 0);
  // The order of a listing is not part of the contract, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LINK", "NEW", "OLD", "SUB"}));
}

TEST_P(FileSystemContractTest, ARemovedEntryIsGoneAndAMissingOneIsNoEntry) {
  EXPECT_EQ(fs().RemoveAt(directory_, "OLD"), 0);
  EXPECT_EQ(Read("OLD"), "<" + std::to_string(-ENOENT) + ">");
  EXPECT_EQ(fs().RemoveAt(directory_, "OLD"), -ENOENT);
  EXPECT_EQ(fs().RemoveAt(directory_, "SUB"), -EISDIR);
}

TEST_P(FileSystemContractTest, ATruncateKeepsThePositionAndWritesMoveIt) {
  int file = fs().OpenAt(directory_, "OLD", OpenRequest{.access = FileAccess::ReadWrite});
  ASSERT_GE(file, 0);
  EXPECT_EQ(fs().Write(file, "ab", 2), 2);
  EXPECT_EQ(fs().Truncate(file, 0), 0);
  // The position is still 2 after the truncate, so these bytes land at offsets 2 and 3 of an empty
  // file: the size becomes 4 and the gap reads as zeros.
  EXPECT_EQ(fs().Write(file, "cd", 2), 2);
  FileStatus status;
  EXPECT_EQ(fs().Status(file, &status), 0);
  EXPECT_EQ(status.size, 4);
  EXPECT_EQ(fs().Close(file), 0);
  // The length is given because the literal starts with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(Read("OLD"), std::string("\0\0cd", 4));
}

// A further file system joins the contract with a Board and a Kind here. The name becomes part of
// the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryFileSystem, FileSystemContractTest,
    testing::Values(Kind{"Posix", [] { return std::make_unique<PosixBoard>(); }},
                    Kind{"Virtual", [] { return std::make_unique<VirtualBoard>(); }},
                    Kind{"Staged", [] { return std::make_unique<StagedBoard>(); }}),
    [](const testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace orbendale
