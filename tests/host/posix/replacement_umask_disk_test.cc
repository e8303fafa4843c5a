// A new bulletin on a real disk whose file system has no unnamed temporary files: it gets
// 0666 less the process's umask, whatever that umask is, as any new file would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "runtime/files/file_channels.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/forwarding_file_system.h"

namespace orbendale {
namespace {

class NoUnnamedFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int OpenUnnamedAt(int, std::uint32_t) override { return -EOPNOTSUPP; }
};

// The umask for the test's own process, put back when it ends.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

TEST(ReplacementUmaskDiskTest, ANewBulletinWithoutUnnamedFilesGetsTheUsualModeLessTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    TempDirectory dir;
    NoUnnamedFiles fs(HostFileSystem());
    {
      ScopedUmask umask(mask);
      FileChannels channels(fs);
      EXPECT_EQ(ErrorOf([&] {
                  channels.OpenForReplacement(1, dir.PathOf("CALLS.BBS"));
                  channels.WriteText(1, "new");
                  channels.CloseFile(1);
                }),
                0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.PathOf("CALLS.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(dir.Read("CALLS.BBS"), "new");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"CALLS.BBS"});
  }
}

}  // namespace
}  // namespace orbendale
