// Root and another user on the POSIX host, for the tests that run the program as root beside
// entries another account owns.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {

// The other account: nobody.
inline constexpr uid_t kOtherUser = 65534;

inline bool IsRoot() { return ::geteuid() == 0; }

// Gives the entries of the directory (links themselves) to the other user.
inline void OwnAsOtherUser(const TempDirectory& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    ASSERT_EQ(::lchown(dir.PathOf(name).c_str(), kOtherUser, kOtherUser), 0) << name;
  }
}

}  // namespace orbendale
