// The viewer's own files: the bulletin it reads and the -o file it writes, named by host paths
// from its command line. Both are reached by the run's walk by handles
// (runtime/files/host_walk.h), so every link on the way is taken only under the walk's link
// rule, and nothing is opened that could wait: a FIFO or a device is never read, and the -o
// file replaces its name whole, as the run replaces its bulletin (runtime/files/
// replacement_file.h), never written through a link. What the viewer may not touch is told in
// words, one reason, for its one line on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace orbendale {

// Reads the plain file at the path, at most limit bytes and one more (so a file too large is
// seen as such). Empty with bytes filled, else why it was not read.
std::string ReadViewedFile(FileSystem& fileSystem, const std::string& hostPath, std::size_t limit,
                           std::string* bytes);

// Writes the bytes to the path: a new file beside the name, renamed over it, so that a link
// there is replaced, not followed, and an old file is seen whole or not changed. A device
// or a FIFO there takes the bytes in place, opened without waiting; so does a plain file of
// several names or one in a directory the user may not add to, where the run would write
// in place. Empty once written, else why not.
std::string WriteViewFile(FileSystem& fileSystem, const std::string& hostPath,
                          std::string_view bytes);

}  // namespace orbendale
