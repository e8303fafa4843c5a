// The check's facts in plain words for the sysop, or as one JSON object for monitoring.
#pragma once

#include <string>
#include <string_view>

#include "check/board_check.h"
#include "host/host_family.h"

namespace orbendale {

// Bytes as safe text: printable ASCII as it is, CR, LF and tab as \r, \n and \t, " as \",
// every other control byte and every byte above 126 as \xNN, and a backslash as \\ where it
// would otherwise read as the start of \\, \", \xNN or of a byte shown escaped, or ends the
// text. The result is plain ASCII.
std::string SafeBytes(std::string_view bytes);
// The same for text that stands outside quotes, such as a path in a sentence: a backslash at
// its end stays single ("found in the directory C:\\BBS\\ as USERS.DAT").
std::string PlainBytes(std::string_view bytes);

// The verdict in one line: "a run here writes C:\...\CALLS.BBS (/.../CALLS.BBS)" or
// "a run here stops at error 64 ...".
std::string VerdictLine(const CheckResult& result);

// The bytes as safe text cut to at most the given number of characters, the cut made between
// whole escapes and marked "... (1,203 bytes)"; as they are when they fit.
std::string SafeBytesCut(std::string_view bytes, std::size_t width);

// Every line is safe text; the lines of DORVEX.CFG are cut to fit within the screen's width
// less one column (in characters), at least 30 characters of each shown, since a
// configuration that is the wrong file is printed otherwise whole: lines 2 and 3 appear in
// full where the names of the user file and the bulletin are shown.
std::string RenderCheckText(const CheckResult& result, int width = 80);
// The JSON's owners are the host's: user ids on POSIX; left out on Windows, whose accounts
// have no such numbers.
std::string RenderCheckJson(const CheckResult& result);
std::string RenderCheckJson(const CheckResult& result, HostFamily host);
// For a nightly job: the verdict and what to change when a run here writes no bulletin, and
// nothing at all when it writes one.
std::string RenderCheckQuiet(const CheckResult& result);

}  // namespace orbendale
