// Line input from a file open for sequential input.
#pragma once

#include <string>

#include "runtime/files/byte_reader.h"

namespace orbendale {

// The longest line that string storage holds; a longer one is OutOfStringSpace. The bytes
// of a line are counted as they are consumed, dropped NULs included.
constexpr std::size_t kMaxLineLength = 32767;

// Returns the next line without its line end. CR, or CR LF, ends a line; Ctrl-Z or the end
// of the bytes ends the file (InputPastEndOfFile when the call starts there); NUL is dropped;
// an LF that does not follow a line-ending CR is kept, and so is a CR right after it.
std::string ReadTextLine(ByteReader& reader);

}  // namespace orbendale
