// The help a sysop reads speaks of the host at hand: the manual pages as Linux's man shows
// them tell of the timer, the service and cron; the same pages formatted as Windows' help
// files (the register windows) tell of C:\BBS and the tasks, and of no Linux command or path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"

namespace orbendale {
namespace {

// The page as plain text, as the Windows kit formats its help files, without hyphenation and
// with every run of blanks and line ends as one blank, so that words are found wherever the
// lines break.
std::string Formatted(const std::string& groff, const char* page, bool windows) {
  TempDirectory dir;
  const std::string path = std::string{ORBENDALE_SOURCE_DIR} + "/man/" + page;
  RunResult shown = RunCommand({groff, "-t", "-man", "-Tascii", "-rLL=78n", "-rHY=0",
                                windows ? "-rwindows=1" : "-rwindows=0", "-P-cbou", path},
                               dir.path());
  EXPECT_EQ(shown.exitStatus, 0) << page << shown.errors;
  std::string text;
  for (char c : shown.output) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
  }
  return text;
}

struct PageWords {
  const char* page;
  std::vector<std::string> onLinux;    // in the Linux page
  std::vector<std::string> onWindows;  // in the Windows help file
};

const PageWords kPages[] = {
    {"orbendale.1",
     {"THE NIGHTLY SERVICE", "orbendale@srv-bbs", "systemd-escape --path",
      "ExecStartPost=", "OnFailure=orbendale-mail@%i.service", "systemctl --failed", "orbendale-check --quiet",
      "systemd.timer(5)", "crontab(5)"},
     {"C:\\BBS", "schtasks /create", "Orbendale check", "README.txt"}},
    {"orbendale-check.1",
     {"-q, --quiet", "runuser -u bbs", "orbendale-check --quiet", "crontab(5)"},
     {"-q, --quiet", "C:\\BBS", "runas /user:BBS", "Orbendale check", "README.txt"}},
    {"orbendale-view.1", {"/srv/bbs/CALLS.BBS"}, {"C:\\BBS\\CALLS.BBS"}},
};

TEST(HelpTexts, EachHostsPagesUseThatHostsCommandsAndPaths) {
  const auto groff = FindOnPath({"groff"});
  if (!groff) GTEST_SKIP() << "groff is not installed (Debian package: groff-base)";
  for (const PageWords& page : kPages) {
    SCOPED_TRACE(page.page);
    const std::string linuxPage = Formatted(*groff, page.page, false);
    for (const std::string& words : page.onLinux) {
      EXPECT_NE(linuxPage.find(words), std::string::npos) << words;
    }
    EXPECT_EQ(linuxPage.find("| jq"), std::string::npos) << "an example that needs jq";
    const std::string windowsPage = Formatted(*groff, page.page, true);
    for (const std::string& words : page.onWindows) {
      EXPECT_NE(windowsPage.find(words), std::string::npos) << words;
    }
    for (const char* word : {"runuser", "/srv/", "jq", "systemd", "systemctl", "crontab", "man "}) {
      EXPECT_EQ(windowsPage.find(word), std::string::npos) << word << " in\n" << windowsPage;
    }
  }
}

TEST(HelpTexts, TheCheckHelpShowsTheNightlyLines) {
  TempDirectory dir;
  RunResult help = RunCommand({ORBENDALE_CHECK_EXE, "--help"}, dir.path());
  EXPECT_EQ(help.exitStatus, 0);
  for (const char* words :
       {"runuser -u bbs -- orbendale-check -C /srv/bbs",
        "orbendale > /dev/null && orbendale-check --quiet", "man orbendale-check"}) {
    EXPECT_NE(help.output.find(words), std::string::npos) << words << " in " << help.output;
  }
}

}  // namespace
}  // namespace orbendale
