// Building user files in tests: 1024-byte records with the call count at byte 410.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orbendale {

// One record whose other bytes are a fixed, non-zero pattern (they must not matter).
inline std::string UserRecordBytes(std::int16_t callCount, char filler = 'u') {
  std::string record(1024, filler);
  auto bits = static_cast<std::uint16_t>(callCount);
  record[410] = static_cast<char>(bits & 0xFF);
  record[411] = static_cast<char>(bits >> 8);
  return record;
}

inline std::string UserFileBytes(const std::vector<std::int16_t>& callCounts) {
  std::string bytes;
  char filler = 'a';
  for (std::int16_t count : callCounts) {
    bytes += UserRecordBytes(count, filler);
    filler = filler == 'z' ? 'a' : static_cast<char>(filler + 1);
  }
  return bytes;
}

}  // namespace orbendale
