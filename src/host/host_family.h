// Which host the programs are built for, for the texts that speak the host's own terms:
// its drives, its reserved names, its permissions and where its manuals are.
#pragma once

namespace orbendale {

enum class HostFamily { Posix, Windows };

#ifdef _WIN32
inline constexpr HostFamily kThisHost = HostFamily::Windows;
#else
inline constexpr HostFamily kThisHost = HostFamily::Posix;
#endif

}  // namespace orbendale
