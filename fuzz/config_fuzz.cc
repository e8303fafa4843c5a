// Configuration bytes: four lines or an error, and every line obeys the line rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.h"
#include "services/files/line_input.h"
#include "services/errors/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view beforeCtrlZ = bytes.substr(0, bytes.find('\x1A'));
  MemoryByteReader reader(bytes);
  std::size_t taken = 0;
  for (int line = 0; line < 4; ++line) {
    std::string text;
    try {
      text = ReadTextLine(reader);
    } catch (const RunError& error) {
      Check(error.id() == InputPastEndOfFile || error.id() == OutOfStringSpace);
      return 0;
    }
    Check(text.size() <= kMaxLineLength);
    Check(text.find('\0') == std::string::npos);
    Check(text.find('\x1A') == std::string::npos);
    // A CR is kept only right after a stored LF, never as the line's end.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') Check(i > 0 && text[i - 1] == '\n');
    }
    taken += text.size();
    Check(taken <= beforeCtrlZ.size());
  }
  return 0;
}
