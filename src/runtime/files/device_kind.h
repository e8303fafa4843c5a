// The kind of file a channel works on: a device that is not ready times out differently
// from a disk that is not ready, and only a disk file is cut to length.
#pragma once

#include <cstdint>

namespace orbendale {

enum class DeviceKind : std::uint8_t { Any, Disk, Character };

}  // namespace orbendale
