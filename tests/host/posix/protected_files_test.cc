// The write probe's judgement of the kernel's protected_regular and protected_fifos, at the
// level given to it: guarded whatever this machine's own setting is (no test writes it).
#include "host/posix/protected_files.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orbendale {
namespace {

constexpr uid_t kUser = 1000, kDirectoryOwner = 2000, kStranger = 3000;

struct stat Entry(mode_t mode, uid_t owner) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = owner;
  return st;
}

TEST(ProtectedFilesTest, EachLevelRefusesAnothersFileOnlyInTheDirectoriesItCovers) {
  const struct {
    const char* what;
    mode_t directory;
    uid_t fileOwner;
    int refusedFrom;  // the lowest level that refuses; 0: none does
  } cases[] = {
      {"sticky, writable by others", S_IFDIR | 01777, kStranger, 1},
      {"sticky, writable by others, not by the group", S_IFDIR | 01757, kStranger, 1},
      {"sticky, writable by the group only", S_IFDIR | 01770, kStranger, 2},
      {"sticky, writable by the owner only", S_IFDIR | 01755, kStranger, 0},
      {"writable by all, not sticky", S_IFDIR | 0777, kStranger, 0},
      {"the user's own file", S_IFDIR | 01777, kUser, 0},
      {"the directory owner's file", S_IFDIR | 01777, kDirectoryOwner, 0},
  };
  for (const auto& c : cases) {
    for (int level : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      const struct stat parent = Entry(c.directory, kDirectoryOwner);
      const int expected = c.refusedFrom != 0 && level >= c.refusedFrom ? -EACCES : 0;
      // The regular file is judged by protected_regular alone, the FIFO by protected_fifos.
      EXPECT_EQ(MayCreateInSticky(parent, Entry(S_IFREG | 0666, c.fileOwner), kUser,
                                  ProtectionLevels{.regular = level, .fifos = 0}),
                expected);
      EXPECT_EQ(MayCreateInSticky(parent, Entry(S_IFIFO | 0666, c.fileOwner), kUser,
                                  ProtectionLevels{.regular = 0, .fifos = level}),
                expected);
      EXPECT_EQ(MayCreateInSticky(parent, Entry(S_IFREG | 0666, c.fileOwner), kUser,
                                  ProtectionLevels{.regular = 0, .fifos = level}),
                0);
      // A device or socket is under neither rule.
      EXPECT_EQ(MayCreateInSticky(parent, Entry(S_IFCHR | 0666, c.fileOwner), kUser,
                                  ProtectionLevels{.regular = level, .fifos = level}),
                0);
    }
  }
}

}  // namespace
}  // namespace orbendale
