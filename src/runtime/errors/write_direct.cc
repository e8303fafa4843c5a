/*
 * Makes one WriteOutput call for each byte; empty input makes none.
 */
#include "runtime/errors/write_direct.h"

namespace orbendale {

void WriteDirect(Terminal& terminal, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) terminal.WriteOutput(bytes.substr(i, 1));
}

}  // namespace orbendale
