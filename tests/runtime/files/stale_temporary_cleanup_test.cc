// The cleanup of temporary files that killed runs left beside the bulletin: only names of the
// run's own exact form go, ".CALLS.BBS." and sixteen lower-case hexadecimal digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/files/file_channels.h"
#include "support/error_capture.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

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
  ASSERT_EQ(ErrorOf([&] {
              channels.OpenForReplacement(1, "CALLS.BBS");
              channels.WriteText(1, "new");
              channels.CloseFile(1);
            }),
            0);
  EXPECT_FALSE(fs.Exists("/bbs/.CALLS.BBS.0123456789abcdef"));
  for (const std::string& name : near) {
    EXPECT_EQ(fs.Contents("/bbs/" + name).value_or("<gone>"), "another program's") << name;
  }
  EXPECT_EQ(fs.Contents("/bbs/CALLS.BBS"), "new");
  EXPECT_EQ(fs.OpenHandles(), 0);
}

}  // namespace
}  // namespace orbendale
