// The message texts of the run-time errors and of the report phrases, kept in the stored form
// the error report reads: the signature "<<FMSG>>", records of identifier (number byte, then
// class byte), text and NUL, and the identifier FFFFh as end mark.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orbendale {

// Identifiers of the phrases and of the fallback message.
enum MessageId : std::uint16_t {
  MsgUnprintableError = 0x10FF,
  MsgKeyPrompt = 0x8007,
  MsgIn = 0x8008,
  MsgOf = 0x8009,
  MsgLine = 0x800A,
  MsgModule = 0x800B,
  MsgAtAddress = 0x800C,
  MsgNoLineNumber = 0x9400,
};

// Ordinary errors are held with class byte 0 and looked up with this class.
constexpr std::uint16_t kOrdinaryMessageClass = 0x1000;
constexpr std::uint16_t kEndMark = 0xFFFF;

// The table's bytes as stored.
std::span<const unsigned char> StoredMessageTable();

// The text of the first record with exactly this identifier, or none when the end mark comes
// first. The identifier is taken as stored: an ordinary error must be given with class 10h.
std::optional<std::string_view> LookupMessage(std::uint16_t id);

// The message an error report shows for an error identifier as held: class byte 0 is looked
// up as class 10h, and an identifier without a record shows "Unprintable error".
std::string_view ErrorMessage(std::uint16_t id);

}  // namespace orbendale
