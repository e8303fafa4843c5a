#include "report/user_file_tally.h"

namespace orbendale {

void TallyUserFile(FileChannels&, const ReportConfig&, RangeTable&, CallStats&) {}

}  // namespace orbendale
