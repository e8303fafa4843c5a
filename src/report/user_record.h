// One record of the user file, USERS.DAT: a fixed 1024 bytes per user, of which the run reads
// only the call count, a signed 16-bit little-endian number at byte 410. The program, the
// sample generator, the fuzz targets and the tests all build and read records through these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbendale {

inline constexpr std::size_t kRecordLength = 1024;
inline constexpr std::size_t kCallCountOffset = 410;

// The signed little-endian call count of a record.
inline std::int16_t CallCountOf(const char* record) {
  auto low = static_cast<unsigned char>(record[kCallCountOffset]);
  auto high = static_cast<unsigned char>(record[kCallCountOffset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// Stores the call count in a record of kRecordLength bytes.
inline void PutCallCount(char* record, std::int16_t callCount) {
  auto bits = static_cast<std::uint16_t>(callCount);
  record[kCallCountOffset] = static_cast<char>(bits & 0xFF);
  record[kCallCountOffset + 1] = static_cast<char>(bits >> 8);
}

}  // namespace orbendale
