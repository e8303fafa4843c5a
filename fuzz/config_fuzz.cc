// Configuration bytes through the run's own reading: DORVEX.CFG on an in-memory board, opened
// on a channel and read by its refilling reader. The four lines, or the error, are exactly
// what a plain model of the line rules gives, and the file is closed after the fourth line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/report_config.h"
#include "report/report_state.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/line_input.h"
#include "support/virtual_file_system.h"

namespace {

struct ModelLine {
  std::string text;
  std::uint16_t error = 0;  // set when the read fails
  bool failed = false;
};

// The line rules, byte by byte: CR (and an LF right after it) ends a line unless it follows
// a stored LF; NUL is dropped but counted; Ctrl-Z or the end ends the file; a line takes at
// most 32,767 bytes.
ModelLine ModelReadLine(std::string_view bytes, std::size_t& at) {
  ModelLine line;
  auto atEnd = [&] { return at >= bytes.size() || bytes[at] == '\x1A'; };
  if (atEnd()) return {{}, orbendale::InputPastEndOfFile, true};
  char previousStored = 0;
  std::size_t consumed = 0;  // every byte but the line end, dropped NULs too
  while (!atEnd()) {
    char byte = bytes[at++];
    if (byte == '\r' && previousStored != '\n') {
      if (at < bytes.size() && bytes[at] == '\n') ++at;
      return line;
    }
    if (++consumed > orbendale::kMaxLineLength) return {{}, orbendale::OutOfStringSpace, true};
    if (byte == '\0') continue;
    line.text += byte;
    previousStored = byte;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orbendale;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  VirtualFileSystem fs;
  fs.AddFile("/bbs/DORVEX.CFG", bytes);
  fs.SetWorkingDirectory("/bbs");

  std::size_t at = 0;
  std::string expected[4];
  std::optional<std::uint16_t> expectedError;
  for (std::string& text : expected) {
    ModelLine line = ModelReadLine(bytes, at);
    if (line.failed) {
      expectedError = line.error;
      break;
    }
    text = line.text;
  }

  {
    FileChannels channels(fs);
    try {
      ReportConfig config;
      LoadReportConfig(channels, config);
      Check(!expectedError);
      Check(config.line1 == expected[0] && config.userFilePrefix == expected[1] &&
            config.bulletinPrefix == expected[2] && config.line4 == expected[3]);
      Check(fs.OpenHandles() == 0);
    } catch (const RunError& error) {
      Check(expectedError && error.id() == *expectedError);
    }
  }
  Check(fs.OpenHandles() == 0);
  Check(fs.Contents("/bbs/DORVEX.CFG") == std::string(bytes));  // only ever read
  return 0;
}
