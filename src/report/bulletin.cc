#include "report/bulletin.h"

namespace orbendale {

void WriteBulletin(FileChannels&, const ReportConfig&, const RangeTable&, const CallStats&) {}

}  // namespace orbendale
