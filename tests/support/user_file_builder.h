// Building user files in tests, record by record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "report/user_record.h"

namespace orbendale {

// One record whose other bytes are a fixed, non-zero pattern (they must not matter).
inline std::string UserRecordBytes(std::int16_t callCount, char filler = 'u') {
  std::string record(kRecordLength, filler);
  PutCallCount(record.data(), callCount);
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
