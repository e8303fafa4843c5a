/*
 * Builds a line byte by byte, peeking before it consumes, so a Ctrl-Z stays unread and ends later
 * calls too.
 */
#include "runtime/files/line_input.h"

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

constexpr int kNul = 0x00;
constexpr int kLineFeed = 0x0A;
constexpr int kReturn = 0x0D;
constexpr int kCtrlZ = 0x1A;

bool AtEndOfFile(ByteReader& reader) {
  int next = reader.Peek();
  return next == ByteReader::kEnd || next == kCtrlZ;
}

}  // namespace

std::string ReadTextLine(ByteReader& reader) {
  if (AtEndOfFile(reader)) RaiseRunError(InputPastEndOfFile);
  std::string line;
  bool afterStoredLineFeed = false;
  // Dropped NULs count too, so an endless source of them (a link to /dev/zero) ends.
  std::size_t consumed = 0;
  while (!AtEndOfFile(reader)) {
    int byte = reader.Peek();
    reader.Advance();
    if (byte == kReturn && !afterStoredLineFeed) {
      if (reader.Peek() == kLineFeed) reader.Advance();
      return line;
    }
    // Line ends return above uncounted: after 32767 bytes a CR still ends the line, any other byte
    // raises.
    if (++consumed > kMaxLineLength) RaiseRunError(OutOfStringSpace);
    // Leaves afterStoredLineFeed as it was: in LF NUL CR the CR is still kept.
    if (byte == kNul) continue;
    line.push_back(static_cast<char>(byte));
    afterStoredLineFeed = byte == kLineFeed;
  }
  // An unterminated last line, empty if it held only NULs.
  return line;
}

}  // namespace orbendale
