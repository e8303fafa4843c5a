// Host paths on Windows. Above the host layer a path is a byte string in code page 437 (the
// board's own, in which DORVEX.CFG names its files) with "/" between its parts: "C:/BBS/
// USERS.DAT". The Windows calls take UTF-16 with "\".
#pragma once

#include <string>
#include <string_view>

namespace orbendale {

// The UTF-16 form of a host path, "\" for every "/".
std::wstring WidePath(std::string_view path);

// The host path of a UTF-16 path, "/" for every "\". A character that code page 437 lacks
// becomes "?", which no DOS name can match.
std::string HostPathOf(std::wstring_view path);

}  // namespace orbendale
