// The programs' help on Windows speaks of Windows: the help files in the programs' folder,
// C:\BBS, runas and the check task, never man, runuser or a Linux path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/end_to_end.h"
#include "support/win32/windows_paths.h"

namespace orbendale {
namespace {

TEST(HelpWindowsEndToEnd, TheHelpNamesWindowsHelpFilesAndExamples) {
  struct Program {
    const char* exe;
    std::vector<std::string> words;
  };
  const Program programs[] = {
      {ORBENDALE_EXE, {"orbendale-check", "orbendale.txt", "C:\\Program Files\\Orbendale"}},
      {ORBENDALE_CHECK_EXE,
       {"orbendale-check.txt", "runas /user:BBS", "C:\\BBS", "schtasks", "--quiet"}},
  };
  TempDirectory dir;
  for (const Program& program : programs) {
    SCOPED_TRACE(program.exe);
    RunResult help = RunCommand({WindowsPathOf(program.exe), "--help"}, dir.path());
    EXPECT_EQ(help.exitStatus, 0);
    for (const std::string& words : program.words) {
      EXPECT_NE(help.output.find(words), std::string::npos) << words << " in " << help.output;
    }
    for (const char* word : {"man ", "runuser", "/srv/", "systemd", "jq"}) {
      EXPECT_EQ(help.output.find(word), std::string::npos) << word << " in " << help.output;
    }
  }
}

}  // namespace
}  // namespace orbendale
