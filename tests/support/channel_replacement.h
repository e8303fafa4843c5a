// A file written through the run's channels as the bulletin is: for tests of what the
// replacement does with the name and the directories it reaches.
#pragma once

#include <string_view>

#include "runtime/files/file_channels.h"
#include "support/error_capture.h"

namespace orbendale {

// Opens the name for replacement on channel 1, writes the bytes and closes it; the error
// raised, or 0.
inline int ReplaceThroughChannels(FileChannels& channels, std::string_view name,
                                  std::string_view bytes = "new") {
  return ErrorOf([&] {
    channels.OpenForReplacement(1, name);
    channels.WriteText(1, bytes);
    channels.CloseFile(1);
  });
}

}  // namespace orbendale
