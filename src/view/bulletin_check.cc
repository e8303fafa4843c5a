/*
 * Tests the size first, so the byte searches run over at most 1 MiB.
 */
#include "view/bulletin_check.h"

namespace orbendale {

std::optional<std::string> FindBulletinFault(std::string_view bytes) {
  if (bytes.size() > kBulletinSizeLimit) return "larger than 1 MiB, not a bulletin";
  // Without a mark, find gives npos and substr keeps everything.
  const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  if (text.find('\0') != std::string_view::npos) return "contains NUL bytes, not a bulletin";
  return std::nullopt;
}

}  // namespace orbendale
