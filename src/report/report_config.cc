/*
 * Reads the configuration lines with a step mark set before each file operation, which gives an
 * error its location.
 */
#include "report/report_config.h"

#include "report/run_unit.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/line_input.h"

namespace orbendale {

void LoadReportConfig(FileChannels& channels, ReportConfig& config) {
  constexpr int kFile = 1;
  StepMark mark(kConfigOpenStep);
  channels.OpenInstructions(kFile, kConfigFileName);
  // The order here is the file's line order: n = 2 stores the third line in bulletinPrefix.
  std::string* lines[kConfigLineCount] = {&config.line1, &config.userFilePrefix,
                                          &config.bulletinPrefix, &config.line4};
  for (int n = 0; n < kConfigLineCount; ++n) {
    StepMark lineMark(NthStep(kConfigFirstLineStep, n));
    *lines[n] = ReadTextLine(channels.Input(kFile));
  }
  StepMark closeMark(kConfigCloseStep);
  // An error above skips this close; the end processing then closes whatever is still open.
  channels.CloseFile(kFile);
}

}  // namespace orbendale
