#include "check/check_output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "check/check_advice.h"
#include "report/run_unit.h"
#include "runtime/errors/message_table.h"
#include "runtime/errors/run_error.h"
#include "runtime/numbers/number_picture.h"

namespace orbendale {
namespace {

// The cast is needed because isxdigit takes 0 to 255 or EOF, and a plain char above 127 may be
// negative.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Byte i of the bytes as safe text. A backslash is written \\ where it would read as the start
// of an escape: before a backslash, a quote, "x" and two hex digits (a typed \x1B is then not
// the ESC byte) or a byte shown escaped, and at the end of quoted text, where the closing
// quote follows. Elsewhere it stays single, so DOS and Windows names read as typed.
std::string SafeByteAt(std::string_view bytes, std::size_t i, bool quoted = true) {
  auto byte = static_cast<unsigned char>(bytes[i]);
  if (byte == '\\') {
    std::string_view rest = bytes.substr(i + 1);
    if (rest.empty()) return quoted ? "\\\\" : "\\";
    auto next = static_cast<unsigned char>(rest[0]);
    bool escapeFollows =
        next == '\\' || next == '"' || next < 0x20 || next > 0x7E ||
        (next == 'x' && rest.size() >= 3 && IsHexDigit(rest[1]) && IsHexDigit(rest[2]));
    return escapeFollows ? "\\\\" : "\\";
  }
  if (byte == '\r') return "\\r";
  if (byte == '\n') return "\\n";
  if (byte == '\t') return "\\t";
  if (byte == '"') return "\\\"";
  if (byte < 0x20 || byte > 0x7E) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
  }
  return std::string(1, static_cast<char>(byte));
}

// A quote inside the bytes comes out as \" and a backslash at their end is doubled, so the closing
// quote added here cannot be mistaken for part of the text.
std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  text += SafeBytes(bytes);
  text += '"';
  return text;
}

// 1203 as "1,203".
// Built by appending only: GCC 12 warns falsely (-Wrestrict) of inserting into a string.
std::string Grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // 1203 has four digits: at i = 1 three are left, so the comma goes before the 2. The test i >
    // 0 keeps 123 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The safe text of the leading bytes that fit in the room, whole escapes only.
std::string SafeLead(std::string_view bytes, std::size_t room) {
  std::string kept;
  std::string last;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string one = SafeByteAt(bytes, i);
    // Stops at the first piece that does not fit, even if a shorter one follows, so what is kept
    // is an unbroken start of the bytes. With room 5, the bytes A, B, ESC, C give AB, since \x1B
    // would make six characters.
    if (kept.size() + one.size() > room) break;
    kept += one;
    last = one;
  }
  // A single backslash does not end what is kept: the closing quote would read as an escape.
  if (last == "\\") kept.pop_back();
  return kept;
}

// The length counts the raw bytes, not the characters of their safe text, which escapes can make
// longer.
std::string CutMark(std::size_t length) {
  std::string mark = "... (";
  mark += Grouped(length);
  mark += " bytes)";
  return mark;
}

// However narrow the room, a line cut short keeps this many characters of its safe text: a
// sysop must still see what the line begins with.
constexpr std::size_t kLeastShown = 30;

// A line of DORVEX.CFG in its quotes, in at most the room (at least kLeastShown characters of
// it are shown); a line cut short has its length after the closing quote.
std::string QuotedCut(std::string_view bytes, int room) {
  const auto fits = static_cast<std::size_t>(std::max(room - 2, 0));
  const std::string mark = CutMark(bytes.size());
  const std::size_t kept =
      std::max<std::size_t>(fits > mark.size() ? fits - mark.size() : 0, kLeastShown);
  if (SafeBytes(bytes).size() <= std::max(fits, kept)) return Quoted(bytes);
  std::string cut = "\"";
  cut += SafeLead(bytes, kept);
  cut += '"';
  cut += mark;
  return cut;
}

std::string Trimmed(std::string text) {
  // Text of blanks alone becomes empty: find_first_not_of gives npos, which erase takes as
  // everything to the end.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The average as the bulletin prints it.
std::string Average(const CheckResult& result) {
  return Trimmed(FormatNumber("##.##", result.run.stats.averageCalls));
}

std::string Whole(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  return text;
}

// A failed run still has totals if it stopped in a unit whose value is above UnitTally, so this
// leans on the order of the unit values: a unit inserted elsewhere changes which failures show
// statistics.
bool StatisticsKnown(const CheckResult& result) {
  return !result.run.failed || result.run.where.unit > UnitTally;
}

// "error 64 "Bad file name"" and a line end.
std::string Refusal(std::uint16_t id) {
  // The number shown is the low byte of the id, while the message is looked up by the whole id.
  // Two ids with the same low byte show the same number but may differ in message.
  return "error " + std::to_string(id & 0xFF) + " \"" + std::string(ErrorMessage(id)) + "\"\n";
}

// Where a missing file would be made: "in the directory /srv/bbs/ as CALLS.BBS".
std::string PlaceWords(const NameFact& name) {
  return "in the directory " + PlainBytes(name.directory) + " as " + PlainBytes(name.entry);
}

std::string NameLine(const char* title, const NameFact& name) {
  std::string text = title;
  text += ": " + Quoted(name.name);
  if (!name.dosName.empty()) text += " is " + PlainBytes(name.dosName);
  if (!name.hostPath.empty()) text += ", on the host " + PlainBytes(name.hostPath);
  text += "\n";
  if (!name.missingDosPart.empty()) {
    text += "  not found: " + PlainBytes(name.missingDosPart) + " (" +
            PlainBytes(name.missingHostPart) + ")\n";
  } else if (name.refused.reason != WalkRefusal::None) {
    text += "  refused: " + PlainBytes(RefusalWords(name.refused)) + "; nothing of it is read\n";
  } else if (name.refusal != 0) {
    text += "  the name is refused: " + Refusal(name.refusal);
  }
  // A name not there yet is told with the place it would be made in.
  if (name.refusal == 0 && name.exists && !name.directory.empty()) {
    text += "  found " + PlaceWords(name) + "\n";
  }
  return text;
}

std::string UserFileText(const CheckResult& result) {
  const UserFileFact& users = result.users;
  std::string text = NameLine("User file", result.userFile);
  if (result.userFile.refusal != 0) return text;
  if (!users.exists) {
    return text + (users.runCreates
                       ? "  missing: a run creates it, empty (this check does not), " +
                             PlaceWords(result.userFile) + "\n"
                       : "  missing: it would be made " + PlaceWords(result.userFile) + "\n");
  }
  if (!users.kind.empty()) text += "  a " + users.kind + ", not a plain file\n";
  text += "  " + std::to_string(users.size) + " bytes: " + std::to_string(users.records) +
          " whole record(s)";
  text += users.partialBytes != 0
              ? ", and a trailing part of " + std::to_string(users.partialBytes) +
                    " bytes that is not read\n"
              : ", no partial record\n";
  if (users.lockKnown) {
    text += users.locked ? "  another process holds a lock on it\n"
                         : "  no other process holds a lock on it\n";
  }
  return text;
}

std::string RouteText(BulletinRoute route) {
  switch (route) {
    case BulletinRoute::Atomic:
      return "a run replaces it atomically";
    case BulletinRoute::InPlace:
      return "a run writes it in place";
    case BulletinRoute::None:
      break;
  }
  return "a run does not open it";
}

// Who keeps the bulletin from being written. An open refused for sharing or a lock, in a
// directory this user may write, is another program's doing, not this user's rights.
std::string WriteAccessText(const BulletinFact& output) {
  if (output.mayWriteFile) return "this user may write it";
  // A plain yes has returned above, so this concerns a file the user may not write now. The low
  // byte of the refusal is the error number. If the directory is not writable either, the same
  // error is put down to this user's rights.
  if ((output.openRefusal & 0xFF) == PermissionDenied && output.mayWriteDirectory) {
    return "another program holds it open or locked, so no one may write it now";
  }
  return "this user may not write it";
}

std::string BulletinText(const CheckResult& result) {
  const BulletinFact& output = result.output;
  std::string text = NameLine("Bulletin", result.bulletin);
  if (result.bulletin.refusal != 0) return text;
  if (output.exists) {
    text += "  exists: a " + output.kind + " with " + std::to_string(output.status.linkCount) +
            " link(s); " + WriteAccessText(output) +
            (output.readOnly ? "; it has no write permission bit: read-only\n" : "\n");
  } else {
    text += "  does not exist yet: it would be made " + PlaceWords(result.bulletin) + "\n";
  }
  text += "  its directory " + PlainBytes(output.directory) + ": this user " +
          (output.mayWriteDirectory ? "may" : "may not") + " make files there\n";
  if (output.openRefusal != 0) {
    text += "  a run cannot open it: " + Refusal(output.openRefusal);
  } else {
    text += "  " + RouteText(output.route) + ": " + PlainBytes(output.why) + "\n";
  }
  if (output.fifo) {
    text +=
        "  a FIFO, which this check never opens for writing: the above is a run's with "
        "nobody reading it; with a reader, " +
        (output.withReaderRefusal != 0
             ? "a run cannot open it: " + Refusal(output.withReaderRefusal)
             : RouteText(output.withReaderRoute) + "\n");
  }
  return text;
}

// What a blank at an end of line 2 or 3 does to the name, whatever the verdict: a blank that
// ends line 3 stands before ".BBS" and is dropped as DOS drops it; one after line 2's last
// backslash begins the user file's name. Empty when neither end is a blank.
std::string BlankWarning(const CheckResult& result, const ConfigLineFact& line) {
  if (!line.used || line.bytes.empty()) return {};
  const bool begins = line.bytes.front() == ' ';
  const bool ends = line.bytes.back() == ' ';
  if (!begins && !ends) return {};
  const NameFact& name = line.number == 2 ? result.userFile : result.bulletin;
  std::string text = std::string("a blank ") +
                     (begins && ends ? "begins and ends"
                      : begins       ? "begins"
                                     : "ends") +
                     " line " + std::to_string(line.number) + ": the " +
                     (line.number == 2 ? "user file's" : "bulletin's") + " name is " +
                     Quoted(name.name);
  if (!name.dosName.empty()) text += ", which DOS reads as " + PlainBytes(name.dosName);
  return text;
}

// A line of DORVEX.CFG: "  line 3: "CALLS"  (used: + .BBS names the bulletin)", in fewer
// columns than the screen has (a row that fills the last one wraps on a console), the note
// shortened before the line is cut; then what a blank at an end of the line does.
std::string LineRows(const CheckResult& result, const ConfigLineFact& line, int width) {
  const std::string head = "  line " + std::to_string(line.number) + ": ";
  if (!line.read) return head + "not read\n";
  struct Note {
    const char* full;
    const char* brief;
  };
  const Note note = line.number == 2
                        ? Note{"  (used: + USERS.DAT names the user file)", "  (+ USERS.DAT)"}
                    : line.number == 3 ? Note{"  (used: + .BBS names the bulletin)", "  (+ .BBS)"}
                                       : Note{"  (not used)", "  (not used)"};
  const int columns = width - 1;
  const std::size_t shown = SafeBytes(line.bytes).size() + 2;
  std::string row;
  for (const char* words : {note.full, note.brief}) {
    if (row.empty() && head.size() + shown + std::string_view(words).size() <=
                           static_cast<std::size_t>(std::max(columns, 0))) {
      row = head + Quoted(line.bytes) + words + "\n";
    }
  }
  if (row.empty()) {
    const int room = columns - static_cast<int>(head.size() + std::string_view(note.brief).size());
    row = head + QuotedCut(line.bytes, room) + note.brief + "\n";
  }
  if (const std::string warning = BlankWarning(result, line); !warning.empty()) {
    row += "    " + warning + "\n";
  }
  return row;
}

// The safe text of the bytes as a JSON string: what the plain words show, quoted for JSON.
std::string JsonText(std::string_view text);
// The string's end is the JSON string's: nothing follows that a backslash could escape.
std::string JsonString(std::string_view bytes) { return JsonText(PlainBytes(bytes)); }

// Text that is safe already, quoted for JSON: it reads back as the plain words show it.
std::string JsonText(std::string_view text) {
  // Escaping backslash and quote is enough because safe text holds no control bytes. Raw bytes
  // must go through JsonString instead.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A line of DORVEX.CFG in the JSON is cut as on a wide screen; its length says when.
constexpr std::size_t kJsonLineWidth = 240;

std::string JsonBool(bool value) { return value ? "true" : "false"; }

// Nine significant digits tell any two single-precision values apart, so parsing the number gives
// the same float back.
std::string JsonNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Builds one JSON object as text, in the order of the Add calls. A value goes in as given, so the
// caller must pass finished JSON: a quoted string, a number, or the result of another Done. Keys
// are not checked for repeats.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, const std::string& raw) {
    // The text is empty until the first Add, which writes the opening brace; later calls write the
    // comma.
    text_ += text_.empty() ? '{' : ',';
    text_ += JsonString(key);
    text_ += ':';
    text_ += raw;
    return *this;
  }
  // The closing brace goes into the returned copy alone, so the object itself stays open for more.
  // With no Add the result is {}.
  std::string Done() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

const char* RouteName(BulletinRoute route) {
  return route == BulletinRoute::Atomic    ? "atomic"
         : route == BulletinRoute::InPlace ? "in place"
                                           : "none";
}

// Owners are given as POSIX user ids; Windows has accounts instead, whose numbers here are
// the run's own and name nobody, so there the owners are left out.
std::string RefusalJson(const WalkRefusalDetail& refusal, HostFamily host) {
  const char* reasons[] = {"none",           "unsafe link", "shared directory link",
                           "in place owner", "mismatch",    "shared instructions",
                           "no user change"};
  JsonObject object;
  object.Add("reason", JsonText(reasons[static_cast<int>(refusal.reason)]))
      .Add("hostPath", JsonString(refusal.hostPath));
  if (host == HostFamily::Posix) {
    object.Add("owner", std::to_string(refusal.owner))
        .Add("reachedOwner", std::to_string(refusal.reachedOwner));
  }
  return object.Add("text", JsonString(RefusalWords(refusal))).Done();
}

std::string NameJson(const NameFact& name, HostFamily host) {
  return JsonObject()
      .Add("name", JsonString(name.name))
      .Add("dosName", JsonString(name.dosName))
      .Add("hostPath", JsonString(name.hostPath))
      .Add("directory", JsonString(name.directory))
      .Add("entry", JsonString(name.entry))
      .Add("refused", RefusalJson(name.refused, host))
      .Add("exists", JsonBool(name.exists))
      .Add("refusal", std::to_string(name.refusal & 0xFF))
      .Add("missingDosPart", JsonString(name.missingDosPart))
      .Add("missingHostPart", JsonString(name.missingHostPart))
      .Done();
}

}  // namespace

std::string SafeBytes(std::string_view bytes) {
  std::string text;
  // The whole view is passed for each byte, because how a backslash is written depends on the
  // bytes after it.
  for (std::size_t i = 0; i < bytes.size(); ++i) text += SafeByteAt(bytes, i);
  return text;
}

std::string PlainBytes(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) text += SafeByteAt(bytes, i, false);
  return text;
}

std::string SafeBytesCut(std::string_view bytes, std::size_t width) {
  if (SafeBytes(bytes).size() <= width) return SafeBytes(bytes);
  const std::string mark = CutMark(bytes.size());
  // With width 240 and 1203 bytes the mark takes 17 characters and 223 are left for the text.
  // Taking min keeps the unsigned subtraction from wrapping when the mark is wider than the width;
  // the mark is then returned alone.
  return SafeLead(bytes, width - std::min(width, mark.size())) + mark;
}

std::string VerdictLine(const CheckResult& result) {
  const Verdict& verdict = result.verdict;
  if (verdict.writes) {
    return "a run here writes " + PlainBytes(result.bulletin.dosName) + " (" +
           PlainBytes(result.writtenHostPath) + ")";
  }
  std::string line = "a run here stops at error " + std::to_string(verdict.errorNumber) + " \"" +
                     verdict.message + "\" while " + verdict.step + " (step " +
                     StepAddress(verdict.where) + "); no bulletin is written";
  if (result.output.fifo && result.verdict.where.unit == UnitBulletin) {
    line += " (with nobody reading the FIFO " + PlainBytes(result.bulletin.hostPath) + ")";
  }
  return line;
}

namespace {

// The verdict's line and, when there is one, what to change.
std::string VerdictText(const CheckResult& result) {
  std::string text = "Verdict: " + VerdictLine(result) + "\n";
  if (!result.verdict.advice.empty()) text += "To change: " + result.verdict.advice + "\n";
  return text;
}

}  // namespace

std::string RenderCheckText(const CheckResult& result, int width) {
  std::string text;
  if (std::string acting = ActingWords(result); !acting.empty()) {
    text += PlainBytes(acting) + "\n";
  }
  text += "Directory: " + PlainBytes(result.directory);
  text += result.dosDirectory.empty()
              ? " has no DOS form (\"" + SafeBytes(result.dosRefusedPart) + "\" is no DOS name)\n"
              : ", drive " + PlainBytes(result.dosDirectory.substr(0, 2)) + " " +
                    PlainBytes(result.dosDirectory) + "\n";
  text += "Configuration: DORVEX.CFG";
  text += result.configFound ? ", on the host " + PlainBytes(result.configHostPath) + "\n"
          : result.configRefused.reason != WalkRefusal::None
              ? " is refused: " + PlainBytes(RefusalWords(result.configRefused, result.accounts)) +
                    "; nothing of it is read\n"
          : result.configRefusal != 0
              ? " cannot be looked for here: " + Refusal(result.configRefusal)
              : " is not there\n";
  for (const ConfigLineFact& line : result.lines) text += LineRows(result, line, width);
  if (result.userFile.known) text += UserFileText(result);
  if (result.bulletin.known) text += BulletinText(result);
  if (StatisticsKnown(result)) {
    text += "Statistics: " + Whole(result.run.stats.recordCount) + " records, " +
            Whole(result.run.stats.totalCalls) + " calls in all";
    if (!result.run.failed) text += ", " + Average(result) + " calls per user on average";
    text += "\n";
  }
  return text + VerdictText(result);
}

std::string RenderCheckQuiet(const CheckResult& result) {
  return result.verdict.writes ? std::string() : VerdictText(result);
}

std::string RenderCheckJson(const CheckResult& result) {
  return RenderCheckJson(result, kThisHost);
}

std::string RenderCheckJson(const CheckResult& result, HostFamily host) {
  std::string lineArray = "[";
  for (const ConfigLineFact& line : result.lines) {
    if (lineArray.size() > 1) lineArray += ",";
    lineArray += JsonObject()
                     .Add("number", std::to_string(line.number))
                     .Add("read", JsonBool(line.read))
                     .Add("text", JsonText(SafeBytesCut(line.bytes, kJsonLineWidth)))
                     .Add("length", std::to_string(line.bytes.size()))
                     .Add("used", JsonBool(line.used))
                     .Add("warning", JsonText(BlankWarning(result, line)))
                     .Done();
  }
  lineArray += "]";
  const UserFileFact& users = result.users;
  const BulletinFact& output = result.output;
  const Verdict& verdict = result.verdict;
  JsonObject statistics;
  if (StatisticsKnown(result)) {
    statistics.Add("records", JsonNumber(result.run.stats.recordCount))
        .Add("totalCalls", JsonNumber(result.run.stats.totalCalls));
    if (!result.run.failed) {
      statistics.Add("averageCalls", JsonNumber(result.run.stats.averageCalls))
          .Add("averageShown", JsonString(Average(result)));
    }
  }
  JsonObject runsAs;
  if (result.acting) {
    runsAs.Add("user", std::to_string(result.rights.user))
        .Add("text", JsonString(ActingWords(result)));
  }
  return JsonObject()
             .Add("runsAs", runsAs.Done())
             .Add("directory", JsonString(result.directory))
             .Add("dosDirectory", JsonString(result.dosDirectory))
             .Add("configuration", JsonObject()
                                       .Add("found", JsonBool(result.configFound))
                                       .Add("hostPath", JsonString(result.configHostPath))
                                       .Add("refused", RefusalJson(result.configRefused, host))
                                       .Add("lines", lineArray)
                                       .Done())
             .Add("userFile", JsonObject()
                                  .Add("name", NameJson(result.userFile, host))
                                  .Add("exists", JsonBool(users.exists))
                                  .Add("runCreates", JsonBool(users.runCreates))
                                  .Add("size", std::to_string(users.size))
                                  .Add("records", std::to_string(users.records))
                                  .Add("partialBytes", std::to_string(users.partialBytes))
                                  .Add("lockKnown", JsonBool(users.lockKnown))
                                  .Add("locked", JsonBool(users.locked))
                                  .Add("kind", JsonString(users.kind))
                                  .Done())
             .Add("bulletin",
                  JsonObject()
                      .Add("name", NameJson(result.bulletin, host))
                      .Add("exists", JsonBool(output.exists))
                      .Add("kind", JsonString(output.kind))
                      .Add("links", std::to_string(output.status.linkCount))
                      .Add("mayWriteFile", JsonBool(output.mayWriteFile))
                      .Add("readOnly", JsonBool(output.readOnly))
                      .Add("mayWriteDirectory", JsonBool(output.mayWriteDirectory))
                      .Add("route", JsonString(RouteName(output.route)))
                      .Add("why", JsonString(output.why))
                      .Add("fifo", JsonBool(output.fifo))
                      .Add("withReaderRoute", JsonString(RouteName(output.withReaderRoute)))
                      .Add("withReaderError", std::to_string(output.withReaderRefusal & 0xFF))
                      .Add("size",
                           std::to_string(result.bulletinBytes ? result.bulletinBytes->size() : 0))
                      .Done())
             .Add("statistics", statistics.Done())
             .Add("verdict",
                  JsonObject()
                      .Add("writes", JsonBool(verdict.writes))
                      .Add("error", std::to_string(verdict.errorNumber))
                      .Add("message", JsonText(verdict.message))
                      .Add("step",
                           JsonString(verdict.writes ? std::string() : StepAddress(verdict.where)))
                      .Add("stepName", JsonString(verdict.step))
                      .Add("advice", JsonText(verdict.advice))
                      .Add("writesHostPath", JsonString(result.writtenHostPath))
                      .Add("refused", RefusalJson(result.run.refusal, host))
                      .Add("text", JsonText(VerdictLine(result)))
                      .Done())
             .Add("exitStatus", verdict.writes ? "0" : "1")
             .Done() +
         "\n";
}

}  // namespace orbendale
