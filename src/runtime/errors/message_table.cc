/*
 * Lays the messages out as one byte table at compile time and answers lookups by walking those
 * bytes. StoredSize gives the length, BuildStoredTable fills it, and LookupMessage steps through
 * the same layout, so a change to the record form must be made in all three. ErrorMessage adds the
 * class and the fallback text on top.
 */
#include "runtime/errors/message_table.h"

#include <array>
#include <cstddef>

namespace orbendale {
namespace {

// A record before it is laid out as bytes. The text must hold no NUL, as a lookup would end it
// there and take the rest for the next record.
struct MessageRecord {
  std::uint16_t id;
  std::string_view text;
};

// In table order: the ordinary errors, the phrases, the fatal errors, the line phrase.
constexpr MessageRecord kRecords[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x9000, "String space corrupt"},
    {0x9007, "Out of stack space"},
    {0x9400, "No line number in "},
};

constexpr std::string_view kSignature = "<<FMSG>>";

// The signature and the two-byte end mark, then for each record its id, text and NUL: " in " takes
// 2 + 4 + 1 = 7 bytes. A size too small for what BuildStoredTable writes fails to compile.
constexpr std::size_t StoredSize() {
  std::size_t size = kSignature.size() + 2;
  for (const MessageRecord& record : kRecords) size += 2 + record.text.size() + 1;
  return size;
}

// Low byte first, moving the position on by two: 1005h is stored as 05h, 10h.
constexpr void PutId(std::array<unsigned char, StoredSize()>& bytes, std::size_t& at,
                     std::uint16_t id) {
  bytes[at++] = static_cast<unsigned char>(id & 0xFF);
  bytes[at++] = static_cast<unsigned char>(id >> 8);
}

constexpr std::array<unsigned char, StoredSize()> BuildStoredTable() {
  std::array<unsigned char, StoredSize()> bytes{};
  std::size_t at = 0;
  for (char c : kSignature) bytes[at++] = static_cast<unsigned char>(c);
  for (const MessageRecord& record : kRecords) {
    PutId(bytes, at, record.id);
    for (char c : record.text) bytes[at++] = static_cast<unsigned char>(c);
    bytes[at++] = 0;
  }
  PutId(bytes, at, kEndMark);
  return bytes;
}

// Static storage, so the views that lookups return stay valid for the whole run.
constexpr std::array<unsigned char, StoredSize()> kStoredTable = BuildStoredTable();

}  // namespace

std::span<const unsigned char> StoredMessageTable() { return kStoredTable; }

std::optional<std::string_view> LookupMessage(std::uint16_t id) {
  const unsigned char* at = kStoredTable.data() + kSignature.size();
  for (;;) {
    std::uint16_t recordId = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
    // The end mark is tested before any text is read, as no text follows it; it also makes a
    // search for FFFFh find nothing.
    if (recordId == kEndMark) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(at + 2));  // ends at its NUL
    if (recordId == id) return text;
    at += 2 + text.size() + 1;
  }
}

std::string_view ErrorMessage(std::uint16_t id) {
  // Id 7 becomes 1007h, "Out of memory", while 9007h keeps its class and finds "Out of stack
  // space".
  if ((id >> 8) == 0) id = static_cast<std::uint16_t>(id | kOrdinaryMessageClass);
  std::optional<std::string_view> text = LookupMessage(id);
  // Id 8 has no record as 1008h and so takes the fallback, whose own record must stay in the table
  // for this dereference.
  return text ? *text : *LookupMessage(MsgUnprintableError);
}

}  // namespace orbendale
