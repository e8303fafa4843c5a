// orbendale: reads DORVEX.CFG and the board's user file, writes the call-statistics bulletin.
// It takes no arguments and always ends with exit status 0.
#include "host/file_system.h"
#include "host/standard_handles.h"
#include "host/terminal.h"
#include "report/run_report.h"

int main() {
  orbendale::OpenClosedStandardHandles();
  return orbendale::RunReport(orbendale::HostFileSystem(), orbendale::HostTerminal());
}
