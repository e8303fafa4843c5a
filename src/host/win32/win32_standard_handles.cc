#include "host/standard_handles.h"

namespace orbendale {

// Windows hands out file handles of its own, never the numbers of the standard handles, so a
// closed standard handle cannot become one of the run's files.
void OpenClosedStandardHandles() {}

}  // namespace orbendale
