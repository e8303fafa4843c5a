/*
 * Checks how a DOS name becomes a path on a case-sensitive host. Locate runs the chain for most
 * cases: the working directory is read as a DOS directory, the name is normalised against it, and
 * the result is matched against the file system. Its answer is one string holding the path, a mark
 * for a file that does not exist yet, or the error number. These cases use an in-memory tree; the
 * last test repeats relative lookups on the real disk.
 */
#include "services/files/dos_host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/errors/run_error.h"
#include "support/end_to_end.h"
#include "support/virtual_file_system.h"

namespace orbendale {
namespace {

class HostPathsTest : public ::testing::Test {
 protected:
  HostPathsTest() {
    fs.AddFile("/bbs/Sub/Calls.bbs", "x");
    fs.AddFile("/bbs/USERS.DAT", "x");
    fs.AddDirectory("/bbs/Newsletters");
    fs.AddFile("/bbs/Newsletters/issue1.txt", "x");
    fs.SetWorkingDirectory("/bbs");
  }

  // The host path, or "error N".
  std::string Locate(std::string_view name) {
    try {
      // The working directory is read again on each call, so a test can change it between two
      // lookups.
      HostFile file = ResolveHostPath(fs, NormaliseDosName(name, ReadCurrentDosDirectory(fs)));
      return file.hostPath + (file.exists ? "" : " (new)");
    } catch (const RunError& error) {
      return "error " + std::to_string(error.number());
    }
  }

  VirtualFileSystem fs;
};

TEST_F(HostPathsTest, FindsEntriesByTheirDosForm) {
  EXPECT_EQ(Locate("SUB\\CALLS.BBS"), "/bbs/Sub/Calls.bbs");
  EXPECT_EQ(Locate("c:\\BBS\\sub\\calls.bbs"), "/bbs/Sub/Calls.bbs");
  EXPECT_EQ(Locate("users.dat"), "/bbs/USERS.DAT");
  // Newsletters has eleven letters: the first eight become the DOS name and the other three the
  // extension, so both spellings find it.
  EXPECT_EQ(Locate("NEWSLETT.ERS\\ISSUE1.TXT"), "/bbs/Newsletters/issue1.txt");
  EXPECT_EQ(Locate("newsletters\\issue1.txt"), "/bbs/Newsletters/issue1.txt");
  EXPECT_EQ(Locate("\\"), "/");
}

TEST_F(HostPathsTest, ANewFileKeepsTheSpellingOfTheName) {
  EXPECT_EQ(Locate("Sub\\Bulletin.Bbs"), "/bbs/Sub/Bulletin.Bbs (new)");
  EXPECT_EQ(Locate("sub\\newsletters"), "/bbs/Sub/newslett.ers (new)");
}

TEST_F(HostPathsTest, TheSpellingOfTheNameComesFirst) {
  fs.AddFile("/bbs/Sub/CALLS.BBS", "y");
  fs.AddFile("/bbs/Sub/calls.bbs", "z");
  EXPECT_EQ(Locate("Sub\\calls.bbs"), "/bbs/Sub/calls.bbs");
  EXPECT_EQ(Locate("Sub\\Calls.bbs"), "/bbs/Sub/Calls.bbs");
  // Else the first match in byte order.
  EXPECT_EQ(Locate("Sub\\CALLS.bbs"), "/bbs/Sub/CALLS.BBS");
  // No entry is spelled this way. Upper-case letters sort before lower-case ones, so CALLS.BBS
  // comes ahead of Calls.bbs and calls.bbs.
  EXPECT_EQ(Locate("Sub\\cALLS.BBS"), "/bbs/Sub/CALLS.BBS");
}

TEST_F(HostPathsTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Locate("NOWHERE\\USERS.DAT"), "error 76");
  EXPECT_EQ(Locate("\\NOWHERE\\SUB\\USERS.DAT"), "error 76");
  EXPECT_EQ(Locate("NOWHERE"), "/bbs/NOWHERE (new)");
}

TEST_F(HostPathsTest, TheWorkingDirectoryIsTheCurrentDirectory) {
  fs.SetWorkingDirectory("/bbs/Newsletters");
  DosDirectory current = ReadCurrentDosDirectory(fs);
  EXPECT_TRUE(current.known);
  EXPECT_EQ(current.parts, (std::vector<std::string>{"BBS", "NEWSLETT.ERS"}));
  EXPECT_EQ(current.spelled, (std::vector<std::string>{"bbs", "Newsletters"}));
  EXPECT_EQ(Locate("ISSUE1.TXT"), "/bbs/Newsletters/issue1.txt");
  EXPECT_EQ(Locate("..\\USERS.DAT"), "/bbs/USERS.DAT");
}

TEST_F(HostPathsTest, TheHostSpellingOfTheWorkingDirectoryDecides) {
  // Both have the DOS form ARCHIVES.ABC; the working directory is the second.
  fs.AddFile("/archivesabc1/USERS.DAT", "1");
  fs.AddFile("/archivesabc2/USERS.DAT", "2");
  fs.SetWorkingDirectory("/archivesabc2");
  // Byte order alone would pick /archivesabc1; the spelling kept from the working directory leads
  // to the second one.
  EXPECT_EQ(Locate("USERS.DAT"), "/archivesabc2/USERS.DAT");
}

TEST_F(HostPathsTest, AWorkingDirectoryWithoutDosFormRefusesRelativeNames) {
  for (const char* directory : {"/bbs/v1.0.2", "/bbs/.hidden", "/bbs/a+b", "/bbs/semi;colon"}) {
    fs.AddDirectory(directory);
    fs.SetWorkingDirectory(directory);
    EXPECT_FALSE(ReadCurrentDosDirectory(fs).known) << directory;
    EXPECT_EQ(Locate("USERS.DAT"), "error 68") << directory;
    // A name that starts at the root does not need the current directory, so it still resolves.
    EXPECT_EQ(Locate("\\BBS\\USERS.DAT"), "/bbs/USERS.DAT") << directory;
  }
}

TEST_F(HostPathsTest, AnUnreadableWorkingDirectoryRefusesRelativeNames) {
  fs.Inject({FsOp::WorkingDirectory, "", ENOENT});
  EXPECT_EQ(Locate("USERS.DAT"), "error 68");
  EXPECT_EQ(Locate("C:\\BBS\\USERS.DAT"), "/bbs/USERS.DAT");
}

TEST_F(HostPathsTest, AWorkingDirectoryTooLongForDosRefusesRelativeNames) {
  std::string deep;
  // Each part is a valid eight-letter name; the fifteen together make 135 characters, so the
  // length is what causes the refusal.
  for (int i = 0; i < 15; ++i) deep += "/aaaaaaaa";
  fs.AddDirectory(deep);
  fs.SetWorkingDirectory(deep);
  EXPECT_EQ(Locate("X"), "error 68");
}

TEST_F(HostPathsTest, EntriesWithoutDosFormAreNeverMatched) {
  // Cut at its second dot this name would equal CALLS.BBS, yet it must not match.
  fs.AddFile("/bbs/calls.bbs.old", "x");
  EXPECT_EQ(Locate("CALLS.BBS"), "/bbs/CALLS.BBS (new)");
}

TEST_F(HostPathsTest, FollowsLinksAsTheHostDoes) {
  fs.AddSymlink("/bbs/Link", "Sub");
  EXPECT_EQ(Locate("LINK\\CALLS.BBS"), "/bbs/Link/Calls.bbs");
}

// The host's own file system and working directory.
TEST(HostPathsOnDiskTest, RelativeNamesStartInTheWorkingDirectory) {
  TempDirectory dir;
  FileSystem& fs = HostFileSystem();
  dir.MakeDirectory("Board Files/Sub");
  dir.Write("Board Files/Sub/Users.dat", "u");
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.PathOf("Board Files"));
  EXPECT_EQ(
      ResolveHostPath(fs, NormaliseDosName("SUB\\USERS.DAT", ReadCurrentDosDirectory(fs))).hostPath,
      dir.PathOf("Board Files/Sub/Users.dat"));
  // This goes up from Sub to Board Files, then up again to the temporary directory, where X is a
  // new file.
  EXPECT_EQ(
      ResolveHostPath(fs, NormaliseDosName("sub\\..\\..\\X", ReadCurrentDosDirectory(fs))).hostPath,
      dir.PathOf("X"));
  // The working directory belongs to the whole process, so later tests need it put back.
  std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace orbendale
