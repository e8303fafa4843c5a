// orbendale: reads DORVEX.CFG and the board's user file, writes the call-statistics bulletin.
// Every command line runs the job and ends with exit status 0 (an event script may pass
// arguments), except --help or --version alone, which only print and touch no file.
#include <cstring>

#include "command_line.h"
#include "host/file_system.h"
#include "host/process.h"
#include "host/terminal.h"
#include "report/run_report.h"

namespace {

constexpr const char* kUsage =
    "Usage: orbendale\n"
    "Write the board's call-statistics bulletin: read DORVEX.CFG in the current\n"
    "directory, count the calls in the user file its line 2 names and write the\n"
    "bulletin its line 3 names. It asks nothing, shows only its banner, and always\n"
    "ends with exit status 0, a failed run too.\n"
    "\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "To see what a run in a board's directory reads, finds and writes, or why it\n"
#ifdef _WIN32
    "writes no bulletin: orbendale-check. More: orbendale.txt, in the folder of the\n"
    "programs (C:\\Program Files\\Orbendale when installed).\n";
#else
    "writes no bulletin: orbendale-check. More: man orbendale.\n";
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) orbendale::ShowHelp(kUsage);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    orbendale::ShowVersion("orbendale", ORBENDALE_VERSION);
  }
  orbendale::OpenClosedStandardHandles();
  return orbendale::RunReport(orbendale::HostFileSystem(), orbendale::HostTerminal());
}
