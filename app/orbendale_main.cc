// orbendale: reads DORVEX.CFG and the board's user file, writes the call-statistics bulletin.
// It takes no arguments and always ends with exit status 0.
#include "host/file_system.h"
#include "host/terminal.h"
#include "report/run_report.h"

int main() { return orbendale::RunReport(orbendale::HostFileSystem(), orbendale::HostTerminal()); }
