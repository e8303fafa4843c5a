/*
 * Gives the host path back unchanged as the shown path.
 */
#include "host/shown_path.h"

namespace orbendale {

std::string ShownPath(const std::string& hostPath) { return hostPath; }

}  // namespace orbendale
