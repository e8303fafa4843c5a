#include "runtime/files/dos_name.h"

#include <algorithm>
#include <array>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// Devices that a name with a colon after four characters would open; none exists here.
constexpr std::array<std::string_view, 9> kDeviceNames = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                          "LPT1", "LPT2", "LPT3", "PIPE"};

// The names a Windows host gives its devices, in every directory.
constexpr std::array<std::string_view, 6> kReservedDevices = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
// "COM" and "LPT" with a digit 1 to 9, or a superscript two (code page 437).
constexpr char kSuperscriptTwo = static_cast<char>(0xFD);

constexpr std::size_t kMaxBaseLength = 8;
constexpr std::size_t kMaxExtensionLength = 3;

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters DOS does not allow in a name part. Bytes 128-255 are ordinary characters.
bool IsRefusedCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte == 127) return true;
  return std::string_view("*?\"+,:;<=>[]|\\/").find(c) != std::string_view::npos;
}

bool IsDeviceName(std::string_view name) {
  for (std::string_view device : kDeviceNames) {
    bool same = true;
    for (std::size_t i = 0; i < device.size(); ++i)
      same = same && ToUpperAscii(name[i]) == device[i];
    if (same) return true;
  }
  return false;
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

}  // namespace

bool IsReservedDeviceName(std::string_view part) {
  std::string base = ToUpperAscii(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (std::string_view device : kReservedDevices) {
    if (base == device) return true;
  }
  if (base.size() != 4 || (!base.starts_with("COM") && !base.starts_with("LPT"))) return false;
  return (base[3] >= '1' && base[3] <= '9') || base[3] == kSuperscriptTwo;
}

std::string DosPath::FullName() const {
  std::string name{drive, ':'};
  for (const std::string& part : parts) name += "\\" + part;
  if (parts.empty()) name += "\\";
  return name;
}

namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

DosPartFault FaultOfDosPart(std::string_view part, DosPart* normalised, char* refused) {
  if (part.empty()) return DosPartFault::Empty;
  for (char c : part) {
    if (!IsRefusedCharacter(c)) continue;
    if (refused != nullptr) *refused = c;
    return DosPartFault::RefusedCharacter;
  }
  if (part.front() == '.') return DosPartFault::LeadingPoint;
  const std::size_t point = part.find('.');
  std::string_view base = part.substr(0, point);
  std::string_view extension;
  if (point != std::string_view::npos) {
    extension = part.substr(point + 1);
    if (extension.find('.') != std::string_view::npos) return DosPartFault::SecondPoint;
    // An 8.3 entry pads both fields with blanks: blanks that end one are no part of the name.
    base = WithoutTrailingBlanks(base);
    if (base.size() > kMaxBaseLength) return DosPartFault::LongBase;
  } else if (WithoutTrailingBlanks(base).size() > kMaxBaseLength) {
    // The point DOS puts before a ninth character.
    extension = base.substr(kMaxBaseLength);
    base = base.substr(0, kMaxBaseLength);
  }
  base = WithoutTrailingBlanks(base);
  extension = WithoutTrailingBlanks(extension.substr(0, kMaxExtensionLength));
  if (base.empty()) return DosPartFault::Empty;
  std::string spelled(base);
  // Appended, not "." + string: GCC 12 at -O3 warns of a copy overlap that cannot happen.
  if (!extension.empty()) spelled.append(1, '.').append(extension);
  if (normalised != nullptr) *normalised = DosPart{ToUpperAscii(spelled), spelled};
  return DosPartFault::None;
}

std::optional<DosPart> NormaliseDosPart(std::string_view part) {
  DosPart normalised;
  if (FaultOfDosPart(part, &normalised) != DosPartFault::None) return std::nullopt;
  return normalised;
}

std::string DosFormOf(std::string_view hostName) {
  std::optional<DosPart> part = NormaliseDosPart(hostName);
  return part ? part->upper : std::string();
}

DosPath NormaliseDosName(std::string_view name, const DosDirectory& current) {
  if (name.empty()) RaiseRunError(BadFileNameOrNumber);
  if (name.size() >= 5 && name[4] == ':' && IsDeviceName(name)) RaiseRunError(DeviceUnavailable);

  std::string_view rest = name;
  DosPath path;
  path.drive = current.drive;
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) {
    path.drive = ToUpperAscii(name[0]);
    if ((current.drives & DriveBit(path.drive)) == 0) RaiseRunError(DeviceUnavailable);
    rest.remove_prefix(2);
  }

  std::size_t length = 2;  // "C:", then a backslash and the text of each part
  if ((rest.empty() || !IsSeparator(rest.front())) && path.drive == current.drive) {
    if (!current.known) RaiseRunError(DeviceUnavailable);
    path.parts = current.parts;
    path.spelled = current.spelled;
    for (const std::string& part : path.parts) length += 1 + part.size();
    if (length > kMaxDosPathLength) RaiseRunError(BadFileName);
  }

  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view raw = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (raw.empty() || raw == ".") continue;  // a doubled backslash counts as one
    if (raw == "..") {
      if (path.parts.empty()) RaiseRunError(BadFileName);  // above the root
      length -= 1 + path.parts.back().size();
      path.parts.pop_back();
      path.spelled.pop_back();
      continue;
    }
    std::optional<DosPart> part = NormaliseDosPart(raw);
    if (!part) RaiseRunError(BadFileName);
    length += 1 + part->upper.size();
    if (length > kMaxDosPathLength) RaiseRunError(BadFileName);
    path.parts.push_back(std::move(part->upper));
    path.spelled.push_back(std::move(part->spelled));
  }
  // What the host would open under the name is a device, wherever the part stands.
  if (current.reservedDeviceNames &&
      std::any_of(path.parts.begin(), path.parts.end(), IsReservedDeviceName)) {
    RaiseRunError(DeviceUnavailable);
  }
  return path;
}

}  // namespace orbendale
