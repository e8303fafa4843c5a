// A shared directory (sticky and writable by all, like /tmp) is shared however the walk comes
// into it: reached through the sysop's own link, another user's link in it is still refused,
// even one to that user's own file, which the link rule alone would follow.
#include <gtest/gtest.h>

#include <string>

#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "support/channel_replacement.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kStranger = 65534;

TEST(SharedDirectoryLinkTest, AnotherUsersLinkIsRefusedInASharedDirectoryReachedByALink) {
  for (const char* bulletin : {"\\BOARD\\CALLS.BBS", "\\CHAIN\\CALLS.BBS", "\\TMP\\CALLS.BBS"}) {
    SCOPED_TRACE(bulletin);
    VirtualFileSystem fs;
    fs.AddDirectory("/tmp", 01777);
    fs.AddFile("/home/stranger/TARGET", "the stranger's file", 0666);
    fs.SetOwner("/home/stranger", kStranger, kStranger);
    fs.SetOwner("/home/stranger/TARGET", kStranger, kStranger);
    fs.AddSymlink("/board", "/tmp");  // root's own links: followed
    fs.AddSymlink("/chain", "board");
    fs.AddSymlink("/tmp/CALLS.BBS", "/home/stranger/TARGET");
    fs.SetOwner("/tmp/CALLS.BBS", kStranger, kStranger);
    FileChannels channels(fs);
    EXPECT_EQ(ReplaceThroughChannels(channels, bulletin), PathFileAccessError);
    EXPECT_EQ(fs.Contents("/home/stranger/TARGET"), "the stranger's file");
    EXPECT_EQ(fs.Entries("/home/stranger").size(), 1u);
    EXPECT_EQ(fs.Entries("/tmp").size(), 1u);
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace orbendale
