// Code page 437, the PC's character set in which the board's files are written.
#pragma once

#include <string_view>

namespace orbendale {

// The UTF-8 form of the shape that a PC screen draws for the byte (0 draws as a blank).
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace orbendale
