// Whether a file is a bulletin at all, before it is shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orbendale {

// A bulletin is a screenful or a few of text; a file larger than this is something else.
inline constexpr std::size_t kBulletinSizeLimit = 1024 * 1024;

// Why the bytes are not a bulletin, or nothing when they are one: a file larger than
// kBulletinSizeLimit, or one with a NUL byte before its end-of-file mark (byte 26), is
// taken for a binary file. Bytes after the mark are the file's own business.
std::optional<std::string> FindBulletinFault(std::string_view bytes);

}  // namespace orbendale
