// The errno numbers in which the file system reports refusals. A few that Linux has are
// missing from some hosts' C libraries (Windows has no ENOMEDIUM, EMEDIUMTYPE or EDQUOT);
// there they get numbers of this program's own, far above any the library uses, which only
// the host layer ever reports.
#pragma once

#include <cerrno>

namespace orbendale {

#ifdef ENOMEDIUM
inline constexpr int kNoMediumErrno = ENOMEDIUM;
#else
inline constexpr int kNoMediumErrno = 0x4F01;
#endif
#ifdef EMEDIUMTYPE
inline constexpr int kMediumTypeErrno = EMEDIUMTYPE;
#else
inline constexpr int kMediumTypeErrno = 0x4F02;
#endif
#ifdef EDQUOT
inline constexpr int kQuotaErrno = EDQUOT;
#else
inline constexpr int kQuotaErrno = 0x4F03;
#endif

}  // namespace orbendale
