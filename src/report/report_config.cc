#include "report/report_config.h"

#include "report/run_unit.h"
#include "services/errors/run_error.h"
#include "services/files/line_input.h"

namespace orbendale {

void LoadReportConfig(FileChannels& channels, ReportConfig& config) {
  constexpr int kFile = 1;
  StepMark mark(UnitConfig, 1);
  channels.OpenForInput(kFile, kConfigFileName);
  std::string* lines[] = {&config.line1, &config.userFilePrefix, &config.bulletinPrefix,
                          &config.line4};
  std::uint16_t step = 2;
  for (std::string* line : lines) {
    StepMark lineMark(UnitConfig, step++);
    *line = ReadTextLine(channels.Input(kFile));
  }
  StepMark closeMark(UnitConfig, step);
  channels.CloseFile(kFile);
}

}  // namespace orbendale
