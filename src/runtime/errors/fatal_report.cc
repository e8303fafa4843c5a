/*
 * Puts the fatal report together from the message table's phrases and the failing step's location,
 * written piece by piece in the order shown.
 */
#include "runtime/errors/fatal_report.h"

#include <array>

#include "runtime/errors/message_table.h"
#include "runtime/errors/write_direct.h"

namespace orbendale {
namespace {

void WriteHex4(Terminal& terminal, std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 4> digits{};
  // The lowest digit comes off first, so the array fills from its end; 2Fh gives "002F".
  for (int i = 3; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  WriteDirect(terminal, std::string_view(digits.data(), digits.size()));
}

}  // namespace

void FatalReport(Terminal& terminal, std::uint16_t id, StepLocation where) {
  WriteDirect(terminal, "\r\n");
  WriteDirect(terminal, ErrorMessage(id));
  // Ids below 9400h, such as 7 or 9007h, get the line phrases. These lookups need no check, as the
  // table holds each phrase.
  if (id < MsgNoLineNumber) {
    // No step of the run carries a line number.
    WriteDirect(terminal, *LookupMessage(MsgIn));
    WriteDirect(terminal, *LookupMessage(MsgLine));
    WriteDirect(terminal, *LookupMessage(MsgNoLineNumber));
  }
  WriteDirect(terminal, *LookupMessage(MsgModule));
  WriteDirect(terminal, kReportUnitName);
  WriteDirect(terminal, *LookupMessage(MsgAtAddress));
  WriteHex4(terminal, where.unit);
  WriteDirect(terminal, ":");
  WriteHex4(terminal, where.position);
  WriteDirect(terminal, "\r\n");
}

}  // namespace orbendale
