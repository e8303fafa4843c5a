// Standard output as the viewer writes it: bytes, unchanged, when it is a file or a pipe.
// On a console that takes text, the bytes are shown as UTF-8 text with its control
// sequences.
#pragma once

#include <string_view>

namespace orbendale {

// Writes all the bytes; 0, or -errno when standard output refuses them.
int WriteStandardOutput(std::string_view bytes);

}  // namespace orbendale
