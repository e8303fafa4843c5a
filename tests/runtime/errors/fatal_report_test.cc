/*
 * Compares the complete text FatalReport sends to a terminal: message, line part, module and
 * address, with a line break before and after.
 */
#include "runtime/errors/fatal_report.h"

#include <gtest/gtest.h>

#include "support/recording_terminal.h"

namespace orbendale {
namespace {

TEST(FatalReportTest, ExactBytesOneCharacterPerWrite) {
  const struct {
    std::uint16_t id;
    // Printed as unit:position, each as four upper-case hexadecimal digits with leading zeros, so
    // 0xBEEF and 0x0A0F give BEEF:0A0F.
    StepLocation where;
    // Numbers with no text of their own, such as 1 and 100, still give a full report, headed
    // "Unprintable error".
    const char* expected;
  } cases[] = {
      {DiskNotReady,
       {0x0006, 0x0001},
       "\r\nDisk not ready in line No line number in module DORVEX20 at address 0006:0001\r\n"},
      {DeviceIoError,
       {0xBEEF, 0x0A0F},
       "\r\nDevice I/O error in line No line number in module DORVEX20 at address BEEF:0A0F\r\n"},
      {1,
       {0x0002, 0x0003},
       "\r\nUnprintable error in line No line number in module DORVEX20 at address 0002:0003\r\n"},
      {100,
       {0, 0},
       "\r\nUnprintable error in line No line number in module DORVEX20 at address 0000:0000\r\n"},
      {StringSpaceCorrupt,
       {0x0005, 0x0010},
       "\r\nString space corrupt in line No line number in module DORVEX20 at address "
       "0005:0010\r\n"},
      {OutOfStackSpace,
       {0xFFFF, 0x00FF},
       "\r\nOut of stack space in line No line number in module DORVEX20 at address "
       "FFFF:00FF\r\n"},
      // From 9400h on there is no line part.
      {0x9400, {0x0001, 0x0002}, "\r\nNo line number in module DORVEX20 at address 0001:0002\r\n"},
  };
  for (const auto& c : cases) {
    RecordingTerminal terminal;
    FatalReport(terminal, c.id, c.where);
    EXPECT_EQ(terminal.transcript, c.expected) << std::hex << c.id;
    // As many writes as bytes, with one byte in each, rules out both grouped and empty writes.
    EXPECT_EQ(terminal.writes.size(), terminal.transcript.size());
    for (const std::string& write : terminal.writes) EXPECT_EQ(write.size(), 1u);
    // The report must not make the terminal's finish call itself.
    EXPECT_EQ(terminal.finishCalls, 0);
  }
}

}  // namespace
}  // namespace orbendale
