// The kernel's fs.protected_regular and fs.protected_fifos: a creating open of an existing
// regular file or FIFO in a sticky directory is refused when the file belongs neither to the
// process nor to the directory's owner and the directory is writable by others (at level 2,
// by its group too). The levels are given, so the rule is judged the same whatever the
// machine is set to; the write probe gives the live ones.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace orbendale {

struct ProtectionLevels {
  int regular = 0;  // fs.protected_regular
  int fifos = 0;    // fs.protected_fifos
};

// The kernel's current levels; 0 for one that cannot be read.
ProtectionLevels LiveProtectionLevels();

// 0 when the kernel lets the user's creating open of the file in that directory through,
// else -EACCES.
int MayCreateInSticky(const struct stat& parent, const struct stat& file, uid_t user,
                      const ProtectionLevels& levels);

}  // namespace orbendale
