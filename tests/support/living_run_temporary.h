// What every replacement keeps however the file system is made: a second run leaves the first
// one's named temporary file alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "runtime/files/file_channels.h"
#include "support/channel_replacement.h"
#include "support/error_capture.h"
#include "support/path_calls.h"

namespace orbendale {

inline std::vector<std::string> Listing(PathCalls& paths, const std::string& directory) {
  std::vector<std::string> names;
  EXPECT_EQ(paths.ReadDirectory(directory, &names), 0);
  std::sort(names.begin(), names.end());
  return names;
}

// A second run replaces the bulletin while the first one's temporary file is named: its
// cleanup leaves that file, and the first run then replaces the bulletin in turn.
inline void ExpectALivingRunsTemporaryStays(FileSystem& fileSystem, PathCalls& paths,
                                            const std::string& directory) {
  const std::string bulletin = directory + "/CALLS.BBS";
  FileChannels first(fileSystem);
  first.OpenForReplacement(1, bulletin);
  first.WriteText(1, "first run's");
  const std::vector<std::string> during = Listing(paths, directory);
  ASSERT_EQ(during.size(), 2u) << "the first run's temporary file has a name";
  FileChannels second(fileSystem);
  EXPECT_EQ(ReplaceThroughChannels(second, bulletin, "second run's"), 0);
  EXPECT_EQ(Listing(paths, directory), during);
  EXPECT_EQ(ErrorOf([&] { first.CloseFile(1); }), 0);
  EXPECT_EQ(Listing(paths, directory), std::vector<std::string>{"CALLS.BBS"});
}

}  // namespace orbendale
