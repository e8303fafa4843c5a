// The installed layout: the programs, their manual pages and the README where a Linux
// system looks for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

// A manual page as installed: in the Debian package's layout Debian's way, compressed.
std::string InstalledPage(const std::string& path) {
#ifdef ORBENDALE_PACKAGE_LAYOUT
  const auto gzip = FindOnPath({"gzip"});
  // The message stands in for the page's text, so the caller's comparison fails and prints the
  // reason.
  if (!gzip) return "gzip not found on PATH";
  return RunCommand({*gzip, "-dc", path + ".gz"}, "/").output;
#else
  return ReadFileBytes(path);
#endif
}

// Installs the build tree under a temporary prefix, then compares what landed there with the
// source tree byte for byte.
TEST(InstallTest, PutsProgramsManualPagesAndReadmeInPlace) {
  TempDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string prefix = dir.PathOf("prefix");
  const auto install = RunCommand(
      {ORBENDALE_CMAKE, "--install", ORBENDALE_BUILD_DIR, "--prefix", prefix}, dir.path());
  // Every check below reads what this install wrote, so a failure ends the test here with cmake's
  // own output.
  ASSERT_EQ(install.exitStatus, 0) << install.output << install.errors;

  for (const char* program : {"orbendale", "orbendale-view", "orbendale-check"}) {
    const std::string path = prefix + "/bin/" + program;
    // access gives 0 only if the file exists and this user may execute it, so a missing program
    // and a lost mode bit both fail.
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
  }
  for (const char* page : {"orbendale.1", "orbendale-view.1", "orbendale-check.1"}) {
    const std::string installed = prefix + "/share/man/man1/" + page;
    EXPECT_EQ(InstalledPage(installed),
              ReadFileBytes(std::string{ORBENDALE_SOURCE_DIR} + "/man/" + page))
        << installed;
  }
  const std::string readme = std::string{ORBENDALE_SOURCE_DIR} + "/README.md";
  // A source tree without a README passes.
  if (std::filesystem::exists(readme)) {
    EXPECT_EQ(ReadFileBytes(prefix + "/share/doc/orbendale/README.md"), ReadFileBytes(readme));
  }
  EXPECT_EQ(ReadFileBytes(prefix + "/share/doc/orbendale/copyright"),
            ReadFileBytes(std::string{ORBENDALE_SOURCE_DIR} + "/debian/copyright"));
  // The units run the installed program in the board's directory, named by the instance.
  const std::string service = ReadFileBytes(prefix + "/lib/systemd/system/orbendale@.service");
  EXPECT_NE(service.find("\nWorkingDirectory=/%I\n"), std::string::npos) << service;
  // The path's start and end are looked for separately, as the folder between depends on the
  // install prefix.
  EXPECT_NE(service.find("\nExecStart=/"), std::string::npos) << service;
  EXPECT_NE(service.find("bin/orbendale\n"), std::string::npos) << service;
  const std::string timer = ReadFileBytes(prefix + "/lib/systemd/system/orbendale@.timer");
  EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos) << timer;
  // Here %i keeps the name escaped: orbendale@srv-bbs.timer starts orbendale@srv-bbs.service,
  // while an unescaped name would put a slash in the unit's name.
  EXPECT_NE(timer.find("\nUnit=orbendale@%i.service\n"), std::string::npos) << timer;
}

// The pages are checked with the formatter's warnings on, the way man shows them.
TEST(InstallTest, ManualPagesFormatWithoutWarnings) {
  const auto groff = FindOnPath({"groff"});
  const auto man = FindOnPath({"man"});
  if (!groff || !man) GTEST_SKIP() << "groff or man not found on PATH (Debian package: man-db)";
  TempDirectory dir;
  for (const char* page : {"orbendale.1", "orbendale-view.1", "orbendale-check.1"}) {
    const std::string path = std::string{ORBENDALE_SOURCE_DIR} + "/man/" + page;
    const auto checked = RunCommand({*groff, "-ww", "-man", "-z", path}, dir.path());
    EXPECT_EQ(checked.exitStatus, 0) << page;
    // groff can warn and still exit with 0, so the error stream must be empty too; -z drops the
    // formatted page.
    EXPECT_EQ(checked.errors, "") << page;
    // A fixed MANWIDTH keeps the layout independent of the terminal, and -l reads this file
    // instead of searching the manual path.
    const auto shown =
        RunCommand({*man, "--warnings", "-l", path}, dir.path(), {{"MANWIDTH", "80"}});
    EXPECT_EQ(shown.exitStatus, 0) << page;
    EXPECT_EQ(shown.errors, "") << page;
    EXPECT_NE(shown.output.find("EXIT STATUS"), std::string::npos) << page;
    // Each page leads to the other two.
    const std::string seeAlso = shown.output.substr(shown.output.find("SEE ALSO"));
    // Cuts the two characters ".1": "orbendale-view.1" becomes "orbendale-view(1)".
    const std::string self = std::string(page, std::strlen(page) - 2) + "(1)";
    for (const char* other : {"orbendale(1)", "orbendale-view(1)", "orbendale-check(1)"}) {
      if (self != other) {
        // The "(1)" right after the name keeps "orbendale-view(1)" from passing for
        // "orbendale(1)".
        EXPECT_NE(seeAlso.find(other), std::string::npos) << page << ": " << other;
      }
    }
  }
}

}  // namespace
}  // namespace orbendale
