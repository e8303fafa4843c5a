// Whom the run trusts in a directory, decided on what the walk found: another's file in a
// sticky directory that others may write is never opened for writing, and a file is written
// in place only where its directory's owner could have written it.
#include "runtime/files/walk_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/files/host_walk.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kBbs = 1000;
constexpr std::uint32_t kStranger = 65534;

struct Placed {
  std::uint32_t directoryMode;
  std::uint32_t directoryOwner;
  std::uint32_t fileOwner;
  std::uint32_t user;
  int writeOpen;  // OpenWalked for writing: 0 or -EACCES
  bool inPlace;   // MayWriteInPlace of the file opened
};

// /share/FILE.TXT, its directory and file of the owners and mode given.
void Place(VirtualFileSystem& fs, const Placed& c) {
  fs.AddDirectory("/share", c.directoryMode);
  fs.SetOwner("/share", c.directoryOwner, c.directoryOwner);
  fs.AddFile("/share/FILE.TXT", "bytes", 0666);
  fs.SetOwner("/share/FILE.TXT", c.fileOwner, c.fileOwner);
  fs.SetUserId(c.user);
}

TEST(WalkRulesTest, WhoOwnsTheDirectoryAndTheFileDecidesWhatIsWrittenAndHow) {
  const Placed cases[] = {
      // Sticky and writable by everybody, by others alone or by the group alone: protected.
      {01777, kBbs, kStranger, 0, -EACCES, false},
      {01757, kBbs, kStranger, 0, -EACCES, false},
      {01775, kBbs, kStranger, 0, -EACCES, false},
      // Sticky but writable by its owner alone, or writable by all but not sticky.
      {01755, kBbs, kStranger, 0, 0, false},
      {0777, kBbs, kStranger, 0, 0, false},
      // The runner's own file and the directory owner's are written there; in place only
      // the owner's.
      {01777, kBbs, 0, 0, 0, false},
      {01777, kBbs, kBbs, 0, 0, true},
      // In place: in root's directory, or the runner's own, whoever owns the file.
      {0755, 0, kStranger, kBbs, 0, true},
      {0777, kBbs, kStranger, kBbs, 0, true},
      {0777, kStranger, 0, kBbs, 0, false},
  };
  for (const Placed& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << c.directoryMode << std::dec << " directory of " << c.directoryOwner
                 << ", file of " << c.fileOwner << ", run as " << c.user);
    VirtualFileSystem fs;
    Place(fs, c);
    WalkedEntry entry = WalkHostPath(fs, "/share/FILE.TXT", HostStep::OpenOutput, true);
    ASSERT_TRUE(entry.exists);
    HeldHandle file;
    FileStatus opened;
    EXPECT_EQ(OpenWalked(fs, entry, OpenRequest{.access = FileAccess::Write}, &file, &opened),
              c.writeOpen);
    // Reading is never refused by who owns the file.
    HeldHandle read;
    EXPECT_EQ(OpenWalked(fs, entry, OpenRequest{}, &read, &opened), 0);
    EXPECT_EQ(MayWriteInPlace(entry, opened, c.user), c.inPlace);
  }
}

}  // namespace
}  // namespace orbendale
