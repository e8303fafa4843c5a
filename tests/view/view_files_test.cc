// The viewer's reading and writing on the in-memory file system, as root in the directory of
// the board's account: what the walk's rules refuse is refused in words, nothing else is
// touched, and no handle or temporary file is left.
#include "view/view_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

constexpr std::uint32_t kBbs = 1000;  // the board's account, which owns /bbs

// The walk's refusal of the link, as the host shows its path.
std::string NotFollowed(const std::string& link, const std::string& leads) {
  // The 1000 is kBbs written out as text, so the two must change together.
  return "the link " + ShownPath(link) + " of user 1000 leads " + leads + ": not followed";
}

// A fresh tree for one case: /bbs belongs to the account, while /root-only and everything else not
// given an owner stays with user 0. The process runs as user 0 too, since no test sets another.
// Read and Write run the viewer's functions and check after each call, refused or not, that no
// handle is left open.
struct Machine {
  Machine() {
    fs.AddDirectory("/bbs");
    fs.SetOwner("/bbs", kBbs, kBbs);
    Own("/bbs/CALLS.BBS", "@X07calls\r\n");
    fs.AddDirectory("/root-only", 0700);
    fs.AddFile("/root-only/KEY", "root's key", 0600);
    // Adding the device also makes /dev, owned by root, which is why the account's link to the
    // device is refused as leading into a directory of root.
    fs.AddDevice("/dev/tty9");
    fs.SetWorkingDirectory("/bbs");
  }
  void Own(const std::string& path, const std::string& bytes) {
    fs.AddFile(path, bytes);
    fs.SetOwner(path, kBbs, kBbs);
  }
  // SetOwner does not follow links, so the owner set here is the link's own and the target keeps
  // its owner. Owner 0 makes a link of root's.
  void Link(const std::string& path, const std::string& target, std::uint32_t owner = kBbs) {
    fs.AddSymlink(path, target);
    fs.SetOwner(path, owner, owner);
  }
  // The limit is 64 bytes for every read; the expected size in the limit test depends on it.
  std::string Read(const std::string& path, std::string* bytes) {
    std::string reason = ReadViewedFile(fs, path, 64, bytes);
    EXPECT_EQ(fs.OpenHandles(), 0);
    return reason;
  }
  std::string Write(const std::string& path, const std::string& bytes) {
    std::string reason = WriteViewFile(fs, path, bytes);
    EXPECT_EQ(fs.OpenHandles(), 0);
    EXPECT_EQ(fs.TemporaryName(), "");
    return reason;
  }

  VirtualFileSystem fs;
};

TEST(ViewFilesTest, ReadsOnlyAPlainFileTheWalkReaches) {
  const struct {
    const char* name;
    std::string path;
    std::string reason;  // empty: read
  } cases[] = {
      {"relative", "CALLS.BBS", ""},
      {"absolute", "/bbs/CALLS.BBS", ""},
      {"the account's own link", "OWN.LNK", ""},
      {"root's link", "ROOT.LNK", ""},
      {"missing", "NONE.BBS", "No such file or directory"},
      {"a directory", "/bbs", "Is a directory"},
      {"a device", "/dev/tty9", "a device, not a file: not read"},
      {"the account's link to root's file", "KEY.LNK",
       NotFollowed("/bbs/KEY.LNK", "into a directory of root")},
      {"the account's link to root's directory", "DIR.LNK/KEY",
       NotFollowed("/bbs/DIR.LNK", "to a directory of root")},
      {"the account's link to a device", "TTY.LNK",
       NotFollowed("/bbs/TTY.LNK", "into a directory of root")},
      {"root's file under a second name", "HARD.BBS",
       "a file of several names of root in a directory of user 1000: not read"},
  };
  // Every case gets its own Machine with all the links in place, so the ReadAt count starts at
  // zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.Link("/bbs/OWN.LNK", "CALLS.BBS");
    m.Link("/bbs/ROOT.LNK", "/root-only/KEY", 0);
    m.Link("/bbs/KEY.LNK", "/root-only/KEY");
    // Relative to the link's directory: from /bbs, "../root-only" is /root-only.
    m.Link("/bbs/DIR.LNK", "../root-only");
    m.Link("/bbs/TTY.LNK", "/dev/tty9");
    // Both names share one file, which stays root's although /bbs is the account's.
    m.fs.AddHardLink("/root-only/KEY", "/bbs/HARD.BBS");
    std::string bytes = "untouched";
    EXPECT_EQ(m.Read(c.path, &bytes), c.reason);
    if (c.reason.empty()) {
      // Contents follows links, so for ROOT.LNK it gives the bytes of /root-only/KEY.
      EXPECT_EQ(bytes, *m.fs.Contents(c.path));
    } else {
      // A refusal must leave the caller's string alone and come before the first read.
      EXPECT_EQ(bytes, "untouched");
      EXPECT_EQ(m.fs.Calls(FsOp::ReadAt), 0);
    }
  }
}

TEST(ViewFilesTest, ReadsOneByteMoreThanTheLimitAtMost) {
  Machine m;
  m.Own("/bbs/BIG.BBS", std::string(100, 'a'));
  std::string bytes;
  EXPECT_EQ(m.Read("BIG.BBS", &bytes), "");
  // 65 is the limit of 64 plus one, so a result longer than the limit shows that the file was cut.
  EXPECT_EQ(bytes, std::string(65, 'a'));
}

TEST(ViewFilesTest, OutputTakesItsNameWithANewFileAndNeverWritesThroughALink) {
  // The link leads in turn to a missing name, a file and a directory of root's, and to the
  // account's own file beside it.
  for (const std::string target :
       {"/root-only/NEW.HTM", "/root-only/KEY", "/root-only", "OLD.HTM"}) {
    SCOPED_TRACE(target);
    Machine m;
    m.Own("/bbs/OLD.HTM", "old page");
    m.Link("/bbs/CALLS.HTM", target);
    const std::vector<std::string> before = m.fs.List("/root-only");
    EXPECT_EQ(m.Write("CALLS.HTM", "page"), "");
    FileStatus written;
    // Links are not followed here; otherwise a link left in place would pass as the regular file
    // it leads to.
    ASSERT_EQ(m.fs.PathStatus("/bbs/CALLS.HTM", false, &written), 0);
    EXPECT_TRUE(written.isRegular);
    EXPECT_EQ(*m.fs.Contents("/bbs/CALLS.HTM"), "page");
    EXPECT_EQ(m.fs.List("/root-only"), before);
    EXPECT_EQ(*m.fs.Contents("/root-only/KEY"), "root's key");
    EXPECT_EQ(*m.fs.Contents("/bbs/OLD.HTM"), "old page");
    // The exact list also shows that no temporary name stays behind in the directory.
    EXPECT_EQ(m.fs.Entries("/bbs"),
              (std::vector<std::string>{"CALLS.BBS", "OLD.HTM", "CALLS.HTM"}));
  }
}

TEST(ViewFilesTest, OutputReplacesAPlainFileWholeAndKeepsItOnAFailure) {
  Machine m;
  m.Own("/bbs/CALLS.HTM", "old page");
  FileStatus old;
  ASSERT_EQ(m.fs.PathStatus("/bbs/CALLS.HTM", false, &old), 0);
  EXPECT_EQ(m.Write("/bbs/CALLS.HTM", "new page"), "");
  FileStatus now;
  ASSERT_EQ(m.fs.PathStatus("/bbs/CALLS.HTM", false, &now), 0);
  EXPECT_EQ(*m.fs.Contents("/bbs/CALLS.HTM"), "new page");
  // A different inode shows that a new file took the name, rather than the old one being
  // rewritten.
  EXPECT_NE(now.inode, old.inode);
  EXPECT_EQ(now.owner, kBbs);  // the old file's owner carries over

  // With no path and no count the fault strikes every later write, whatever name the file has, so
  // it is injected only after the first output has succeeded.
  m.fs.Inject({.op = FsOp::Write, .error = ENOSPC});
  EXPECT_EQ(m.Write("/bbs/CALLS.HTM", "newer page"), "No space left on device");
  EXPECT_EQ(*m.fs.Contents("/bbs/CALLS.HTM"), "new page");
  EXPECT_EQ(m.fs.Entries("/bbs"), (std::vector<std::string>{"CALLS.BBS", "CALLS.HTM"}));
}

TEST(ViewFilesTest, OutputInPlaceOnlyWhereTheRunWouldWriteInPlace) {
  Machine m;
  EXPECT_EQ(m.Write("/dev/tty9", "page"), "");
  EXPECT_EQ(*m.fs.Contents("/dev/tty9"), "page");

  m.fs.AddHardLink("/root-only/KEY", "/bbs/HARD.HTM");
  EXPECT_EQ(m.Write("/bbs/HARD.HTM", "page"),
            "a file of several names of root in a directory of user 1000: not written");
  EXPECT_EQ(*m.fs.Contents("/root-only/KEY"), "root's key");

  // Here the link is a directory on the way to the file, not the last name, so it is refused
  // rather than replaced.
  m.Link("/bbs/WEB", "/root-only");
  EXPECT_EQ(m.Write("WEB/CALLS.HTM", "page"), NotFollowed("/bbs/WEB", "to a directory of root"));
  EXPECT_FALSE(m.fs.Exists("/root-only/CALLS.HTM"));
  EXPECT_EQ(m.Write("NO/SUCH.HTM", "page"), "No such file or directory");
  EXPECT_EQ(m.Write("/bbs", "page"), "Is a directory");
}

}  // namespace
}  // namespace orbendale
