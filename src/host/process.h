// What a program asks of the host for its own process: its standard handles, the form its
// users write host paths in, and bits nobody else can guess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbendale {

// Opens each closed standard handle (0, 1, 2) on the null device, so that no file the run
// opens later gets one of those numbers and takes console output meant for it.
void OpenClosedStandardHandles();

// Writes all the bytes to standard output; 0, or -errno when it refuses them. To a file or a
// pipe the bytes go unchanged; a console that takes text shows them as UTF-8 text with its
// control sequences.
int WriteStandardOutput(std::string_view bytes);

// Whether standard output shows the terminal's control sequences (colours, cursor moves)
// rather than their bytes: a file, a pipe and a POSIX terminal take them as they are; a
// Windows console only once it has taken virtual-terminal mode, which is asked for here
// (older consoles refuse it). Does not block.
bool StandardOutputTakesControlSequences();

// A path typed on a command line in the form the file system takes (FileSystem paths):
// "C:\BBS\CALLS.BBS" is "C:/BBS/CALLS.BBS" on Windows; unchanged on POSIX.
std::string TypedHostPath(const std::string& typed);

// A host path as the host's own users write it: the check shows paths in this form.
// "/srv/bbs/CALLS.BBS" on POSIX; "C:\BBS\CALLS.BBS" for the Windows host's "C:/BBS/CALLS.BBS".
std::string ShownPath(const std::string& hostPath);

// The account name of the owner of the directory at the path, for a message that says whom
// to run a program as ("bbs"); empty where the host cannot tell, or has no such accounts.
std::string DirectoryOwnerAccount(const std::string& path);

// 32 bits that no other process can guess, for a name that nobody may take first: from the
// host's source of randomness, which may be the processor's own. Does not block.
std::uint32_t UnguessableBits();

}  // namespace orbendale
