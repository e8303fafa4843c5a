// The channels and the name mapping on the host's own file system: DOS names against a real
// directory tree, links and the working directory as the kernel has them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/host_walk.h"
#include "runtime/files/line_input.h"
#include "support/end_to_end.h"
#include "support/error_capture.h"
#include "support/path_calls.h"

namespace orbendale {
namespace {

// Channels on the host's own file system: DOS names against a real directory tree.
class HostFileNamesTest : public ::testing::Test {
 protected:
  // The absolute DOS name of a file in the test directory.
  std::string DosName(const std::string& rest) const {
    std::string name = "C:" + dir.path() + "\\" + rest;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

  bool Listed(const std::string& entry) const {
    std::vector<std::string> names = dir.List();
    return std::find(names.begin(), names.end(), entry) != names.end();
  }

  TempDirectory dir;
  FileSystem& fs = HostFileSystem();
  FileChannels channels{fs};
};

TEST_F(HostFileNamesTest, MixedCaseEntriesAreFoundByTheirDosNames) {
  dir.MakeDirectory("Sub");
  dir.Write("Sub/Calls.bbs", "first line\r\n");
  EXPECT_EQ(
      WalkDosPath(fs, NormaliseDosName(DosName("SUB\\CALLS.BBS"), ReadCurrentDosDirectory(fs)),
                  HostStep::OpenInput)
          .hostPath,
      dir.PathOf("Sub/Calls.bbs"));
  channels.OpenForInput(1, DosName("sub\\calls.BBS"));
  EXPECT_EQ(ReadTextLine(channels.Input(1)), "first line");
  channels.CloseFile(1);
}

TEST_F(HostFileNamesTest, ALongDirectoryNameIsFoundThroughItsDosForm) {
  dir.MakeDirectory("Bulletins");
  for (const char* name : {"BULLETIN.S\\CALLS.BBS", "bulletins\\CALLS.BBS"}) {
    channels.OpenForOutput(1, DosName(name));
    channels.WriteLine(1, name);
    channels.CloseFile(1);
    EXPECT_EQ(dir.Read("Bulletins/CALLS.BBS"), std::string(name) + "\r\n");
  }
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(1, DosName("BULLETIN\\CALLS.BBS")); }),
            PathNotFound);
}

TEST_F(HostFileNamesTest, ACreatedFileKeepsTheSpellingOfTheName) {
  dir.MakeDirectory("Sub");
  channels.OpenForOutput(1, DosName("SUB\\NewCalls.Bbs"));
  channels.CloseFile(1);
  EXPECT_TRUE(Listed("Sub/NewCalls.Bbs"));
  EXPECT_FALSE(Listed("Sub/NEWCALLS.BBS"));
  // Found again under any spelling, and not made a second time.
  channels.OpenForOutput(1, DosName("sub\\NEWCALLS.BBS"));
  channels.WriteText(1, "x");
  channels.CloseFile(1);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Sub", "Sub/NewCalls.Bbs"}));
  EXPECT_EQ(dir.Read("Sub/NewCalls.Bbs"), "x");
}

TEST_F(HostFileNamesTest, OneFileUnderLinksIsAlreadyOpen) {
  dir.Write("CALLS.BBS", "");
  std::filesystem::create_symlink("CALLS.BBS", dir.PathOf("LATEST.BBS"));
  std::filesystem::create_hard_link(dir.PathOf("CALLS.BBS"), dir.PathOf("COPY.BBS"));
  channels.OpenForOutput(1, DosName("CALLS.BBS"));
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(2, DosName("latest.bbs")); }), FileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForOutput(2, DosName("COPY.BBS")); }), FileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForInput(2, DosName("Calls.Bbs")); }), FileAlreadyOpen);
  channels.CloseFile(1);
}

TEST_F(HostFileNamesTest, ReplacingAndEmptyingRealFiles) {
  dir.Write("CALLS.BBS", std::string(10000, 'o'));
  channels.OpenForOutput(1, DosName("CALLS.BBS"));
  channels.WriteText(1, std::string(2865, 'n'));
  channels.CloseFile(1);
  EXPECT_EQ(dir.Read("CALLS.BBS"), std::string(2865, 'n'));
  channels.OpenForOutput(1, DosName("CALLS.BBS"));
  channels.CloseFile(1);
  EXPECT_EQ(dir.Read("CALLS.BBS"), "");
}

// The host's own file system and working directory.
TEST(HostPathsOnDiskTest, RelativeNamesStartInTheWorkingDirectory) {
  TempDirectory dir;
  FileSystem& fs = HostFileSystem();
  dir.MakeDirectory("Board Files/Sub");
  dir.Write("Board Files/Sub/Users.dat", "u");
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.PathOf("Board Files"));
  EXPECT_EQ(WalkDosPath(fs, NormaliseDosName("SUB\\USERS.DAT", ReadCurrentDosDirectory(fs)),
                        HostStep::OpenInput)
                .hostPath,
            dir.PathOf("Board Files/Sub/Users.dat"));
  EXPECT_EQ(WalkDosPath(fs, NormaliseDosName("sub\\..\\..\\X", ReadCurrentDosDirectory(fs)),
                        HostStep::OpenInput)
                .hostPath,
            dir.PathOf("X"));
  std::filesystem::current_path(saved);
}

// The first name of an unnamed file, given in a mount namespace whose /proc is an empty
// file system: the descriptor cannot be reached through /proc/self/fd there.
TEST(HostUnnamedFilesTest, AnUnnamedFileIsNamedWithoutProc) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount over /proc in a namespace of its own";
  TempDirectory dir;
  constexpr int kNoNamespace = 77;
  pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0 ||
        ::access("/proc/self/fd", F_OK) == 0) {
      ::_exit(kNoNamespace);
    }
    FileSystem& fs = HostFileSystem();
    int directory = HostPathCalls().OpenDirectory(dir.path());
    int file = directory < 0 ? -1 : fs.OpenUnnamedAt(directory, 0600);
    if (file < 0) ::_exit(kNoNamespace);  // no unnamed files here: nothing to name
    bool named = fs.Write(file, "bytes", 5) == 5 && fs.LinkHandleAt(file, directory, "NAMED") == 0;
    ::_exit(named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace without /proc here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"NAMED"});
  EXPECT_EQ(dir.Read("NAMED"), "bytes");
}

// An entry is opened itself: a link as a link, whose text is read from that very handle; a
// directory held for listing; a FIFO without waiting for a writer. Such a handle of a file
// reads and writes nothing.
TEST(HostEntriesTest, AnEntryIsOpenedItselfAndDecidedOnItsHandle) {
  TempDirectory dir;
  dir.Write("file", "bytes");
  dir.MakeDirectory("sub");
  dir.Write("sub/inner", "x");
  ASSERT_EQ(::symlink("sub/inner", dir.PathOf("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
  FileSystem& fs = HostFileSystem();
  int held = HostPathCalls().OpenDirectory(dir.path());
  ASSERT_GE(held, 0);
  FileStatus status;
  std::string target;

  int link = fs.OpenEntryAt(held, "link", &status);
  ASSERT_GE(link, 0);
  EXPECT_TRUE(status.isSymlink);
  EXPECT_EQ(status.owner, ::geteuid());
  EXPECT_EQ(fs.ReadLinkAt(link, &target), 0);
  EXPECT_EQ(target, "sub/inner");
  EXPECT_EQ(fs.Close(link), 0);

  int sub = fs.OpenEntryAt(held, "sub", &status);
  ASSERT_GE(sub, 0);
  EXPECT_TRUE(status.isDirectory);
  std::vector<std::string> names;
  EXPECT_EQ(fs.ReadDirectoryAt(sub, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"inner"});
  EXPECT_EQ(fs.ReadLinkAt(sub, &target), -EINVAL);
  EXPECT_EQ(fs.Close(sub), 0);

  int fifo = fs.OpenEntryAt(held, "fifo", &status);  // no writer, and no wait
  ASSERT_GE(fifo, 0);
  EXPECT_FALSE(status.isRegular || status.isDirectory || status.isSymlink);
  EXPECT_EQ(fs.Close(fifo), 0);

  int file = fs.OpenEntryAt(held, "file", &status);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(status.isRegular);
  char byte;
  EXPECT_EQ(fs.ReadAt(file, &byte, 1, 0), -EBADF);
  EXPECT_EQ(fs.Write(file, "x", 1), -EBADF);
  EXPECT_EQ(fs.Close(file), 0);
  EXPECT_EQ(fs.OpenEntryAt(held, "missing", &status), -ENOENT);

  int root = fs.OpenDriveRoot('C');
  ASSERT_GE(root, 0);
  EXPECT_EQ(fs.Status(root, &status), 0);
  struct stat slash {};
  ASSERT_EQ(::stat("/", &slash), 0);
  EXPECT_EQ(status.inode, slash.st_ino);
  EXPECT_EQ(fs.Close(root), 0);
  EXPECT_EQ(fs.OpenDriveRoot('D'), -ENODEV);
  EXPECT_EQ(fs.Close(held), 0);
  EXPECT_EQ(dir.Read("file"), "bytes");
}

}  // namespace
}  // namespace orbendale
