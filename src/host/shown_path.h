// A host path as the host's own users write it: the check shows paths in this form.
#pragma once

#include <string>

namespace orbendale {

// "/srv/bbs/CALLS.BBS" on POSIX; "C:\BBS\CALLS.BBS" for the Windows host's "C:/BBS/CALLS.BBS".
std::string ShownPath(const std::string& hostPath);

}  // namespace orbendale
