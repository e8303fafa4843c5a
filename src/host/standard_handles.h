// The standard handles 0, 1 and 2 of a process started with some of them closed.
#pragma once

namespace orbendale {

// Opens each closed standard handle on the null device, so that no file the run opens later
// gets one of those numbers and takes console output meant for it.
void OpenClosedStandardHandles();

}  // namespace orbendale
