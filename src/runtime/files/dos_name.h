// DOS file names: the rules every open applies to a name before the file is looked for.
// A name becomes a full path with its drive ("C:\BBS\USERS.DAT"); a name the rules refuse
// raises its RunError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbendale {

// The longest full path, drive and backslashes included.
constexpr std::size_t kMaxDosPathLength = 129;

// The current drive and its current directory as DOS sees them, and the drives there are.
struct DosDirectory {
  // False when the directory cannot be read or cannot be written in DOS form; a relative
  // name is then DeviceUnavailable.
  bool known = true;
  std::vector<std::string> parts;    // DOS form, upper case: {"BBS", "FILES"}
  std::vector<std::string> spelled;  // the same parts as the host spells them
  char drive = 'C';                  // the current drive
  std::uint32_t drives = 1u << 2;    // the drives the host has: bit 0 for A:, 2 for C:
  // The host's names CON, NUL, COM1 and the like reach devices (HostTraits).
  bool reservedDeviceNames = false;
  // Not known because a folder without a DOS form has no short name either, on a host that
  // keeps short names (a volume that makes none).
  bool shortNamesOff = false;
};

// The bit of a drive letter (A to Z) in DosDirectory::drives.
constexpr std::uint32_t DriveBit(char drive) { return 1u << (drive - 'A'); }

// A normalised name. parts and spelled run in parallel: parts is what DOS compares
// (upper case), spelled keeps the letters as the name gave them, so that a file created
// under the name gets exactly that spelling.
struct DosPath {
  std::vector<std::string> parts;
  std::vector<std::string> spelled;
  char drive = 'C';

  // "C:\BBS\USERS.DAT"; "C:\" for the root.
  std::string FullName() const;
};

// One name part in its two forms.
struct DosPart {
  std::string upper;
  std::string spelled;
};

// Why DOS cannot hold a name part.
enum class DosPartFault {
  None,
  Empty,             // no name, or blanks alone before its point
  RefusedCharacter,  // a control byte, or one of * ? " + , : ; < = > [ ] | \ /
  LeadingPoint,      // ".profile"
  SecondPoint,       // "orbendale-2.0.1"
  LongBase,          // more than eight characters before its point: "BULLETIN1.BBS"
};

// Normalises one name part (not "." or ".."): a point goes before a ninth character when
// the part has none, an extension is cut to three characters, blanks that end the base name
// or the extension are dropped ("CALLS .BBS" is "CALLS.BBS", as DOS pads both with blanks),
// a trailing point is dropped. Returns the rule the part breaks when DOS cannot hold it,
// with the first refused character in *refused; else sets *normalised.
DosPartFault FaultOfDosPart(std::string_view part, DosPart* normalised = nullptr,
                            char* refused = nullptr);

// The part normalised, or nothing when DOS cannot hold it (FaultOfDosPart).
std::optional<DosPart> NormaliseDosPart(std::string_view part);

// The DOS form of a host directory entry ("Calls.bbs" is "CALLS.BBS", "Newsletters" is
// "NEWSLETT.ERS"); empty when the entry has none.
std::string DosFormOf(std::string_view hostName);

// Applies the name rules against the current drive and directory. A relative name on another
// drive starts at that drive's root: the process has a current directory on its current drive
// only. Raises BadFileNameOrNumber for an empty name, DeviceUnavailable for a device name with
// colon, a drive the host does not have or an unknown current directory, BadFileName for a
// refused name. Where the host reserves device names, a part that is one (IsReservedDeviceName)
// is DeviceUnavailable too.
DosPath NormaliseDosName(std::string_view name, const DosDirectory& current);

// Whether a normalised part is a name the host reserves for a device: CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9 (also with "²", which code page 437 has), CONIN$ or CONOUT$, in
// any case, with or without an extension and with blanks after it ("NUL .BBS").
bool IsReservedDeviceName(std::string_view part);

}  // namespace orbendale
