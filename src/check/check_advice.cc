/*
 * Turns the facts of a failed check run into one sentence of advice, and puts refusals and account
 * ownership into words. AdviceFor takes the run's error number and step, goes down a table whose
 * order is its priority, and asks Holds whether the gathered facts show a row's situation. The
 * text of the first fitting row goes through Fill, which replaces its marks with values made from
 * the same CheckResult. The facts must therefore be complete before the call; nothing here changes
 * them or looks at the disk. RefusalWords, OwnerWords and ActingWords can also be called on their
 * own and share the account wording with the advice.
 */
#include "check/check_advice.h"

#include <algorithm>
#include <map>
#include <optional>

#include "check/board_check.h"
#include "check/check_output.h"
#include "report/report_config.h"
#include "report/run_unit.h"
#include "runtime/files/dos_name.h"
#include "runtime/files/host_walk.h"

namespace orbendale {
namespace {

// What the facts show, beyond the error and the step.
enum class Situation {
  // Holds without a look at the facts, so error and step decide alone. Such a row hides the rows
  // below it for the same error, step and host; narrower situations have to stand above it.
  Any,
  LineFeedsOnly,     // line 1 holds an LF: the file's lines end in LF alone
  NoDosDirectory,    // the working directory has no DOS form
  ShortNamesOff,     // and its volume keeps no short names
  ExtensionOnLine3,  // line 3 already ends in an extension
  LongPartOnLine3,   // the last part of line 3 is longer than eight characters
  Line2WithoutBackslash,
  UserFileMissing,     // a run creates the user file, empty
  UserFileTooShort,    // the user file holds no whole record
  ReadOnlyBulletin,    // the bulletin exists and has no write permission bit
  UnwritableBulletin,  // the bulletin exists and this user may not write it
  // This user may not make files in the bulletin's directory; a bulletin that exists there may
  // still be writable itself.
  ClosedBulletinDirectory,
  SpecialBulletin,    // the bulletin exists and is a FIFO or a device
  SocketBulletin,     // the bulletin exists and is a socket
  DosDirectoryKnown,  // the working directory has a DOS form, shown on the Directory: line
  ReservedDevice,     // a part of the failing name is a device name the host reserves
  // The walk's rules refused the name (the run's refusal detail says why).
  UnsafeLink,
  SharedDirectoryLink,
  // The file has other names or is a special file, and its owner is not the owner of its
  // directory.
  InPlaceOwner,
  Mismatch,
  // A run with root's rights and the board's instructions (runtime/files/board_rights.h).
  SharedInstructions,
  // One account controls the instructions besides root, and this process cannot become it.
  NoUserChange,
};

// One rule of the table: the error and step to match, what the facts must show, and the sentence.
// A new row goes above the broader rows it narrows, and its marks must be keys of the maps in
// AdviceFor, because Fill prints an unknown mark with its braces.
struct AdviceRow {
  std::uint16_t error;
  std::uint16_t unit;  // 0: any step
  Situation situation;
  const char* text;                               // {name} placeholders, filled from the facts
  // Left empty, the row fits whichever host is asked for, so a row for one host has to stand above
  // the general row with the same error, step and situation.
  std::optional<HostFamily> host = std::nullopt;  // the host whose terms the text speaks
};

// Tried from the top; the first row that fits gives the sentence.
constexpr AdviceRow kAdvice[] = {
    {DeviceUnavailable, 0, Situation::ShortNamesOff,
     "\"{part}\" in {cwd} has no DOS form and no short name; 8.3 names are off on this "
     "volume: move the board to a folder whose name has a DOS form"},
    {DeviceUnavailable, 0, Situation::NoDosDirectory,
     "the board's directory {cwd} has no DOS name (\"{part}\" is not one), so no name can be "
     "opened from it: move the board to a directory whose every part has at most eight "
     "characters, a point and three, and give absolute names (C:\\SRV\\BBS\\) on lines 2 and 3"},
    {PathFileAccessError, 0, Situation::UnsafeLink,
     "{refusal}: make the link as root or as the account that runs orbendale, or run "
     "orbendale as {owner} (whose link it is), or {direct}"},
    {PathFileAccessError, 0, Situation::SharedDirectoryLink,
     "{refusal}: in a shared directory like /tmp only the links of the directory's owner and "
     "of the account that runs orbendale are followed: {direct}"},
    {PathFileAccessError, 0, Situation::InPlaceOwner,
     "{refusal}: make it a plain file of one name, or give it to {reached} (the directory's "
     "owner), or run orbendale as {reached}"},
    {PathFileAccessError, UnitConfig, Situation::SharedInstructions,
     "{refusal}: a run with root's rights acts only as the one account that controls the "
     "board, and here several can change what DORVEX.CFG says; give DORVEX.CFG and its "
     "directory to the board's account alone ({fixes}), or run orbendale as that account"},
    {PathFileAccessError, UnitConfig, Situation::NoUserChange,
     "{refusal}: run the task as {account} (schtasks /create ... /ru {account}), or give "
     "DORVEX.CFG and its folder to Administrators (icacls . /setowner Administrators /t) and "
     "take away the others' write access",
     HostFamily::Windows},
    {PathFileAccessError, UnitConfig, Situation::NoUserChange,
     "{refusal}: run orbendale as {account} itself (runuser -u {account} -- orbendale, or "
     "User={account} in the unit), or give the process the rights to change users "
     "(CAP_SETUID and CAP_SETGID)"},
    {PathFileAccessError, 0, Situation::Mismatch,
     "{refusal}: another program replaced it meanwhile; run the check again when nothing "
     "changes the board's files, and find out who swaps them if it happens again"},
    {FileNotFound, UnitConfig, Situation::Any,
     "there is no DORVEX.CFG in {cwd}: run in the board's directory (or give it with -C), or "
     "write the four lines of DORVEX.CFG there"},
    {PermissionDenied, UnitConfig, Situation::Any,
     "another program holds DORVEX.CFG locked: let it finish, or run when it is done"},
    {PathFileAccessError, UnitConfig, Situation::Any,
     "DORVEX.CFG cannot be read: make it a plain file this user may read"},
    {InputPastEndOfFile, UnitConfig, Situation::LineFeedsOnly,
     "DORVEX.CFG ends its lines with LF alone, which ends no line, and Notepad keeps a file's "
     "line ends as they are: end every line with CR LF by running powershell -Command "
     "\"(Get-Content DORVEX.CFG) | Set-Content DORVEX.CFG\" in {cwd}",
     HostFamily::Windows},
    {InputPastEndOfFile, UnitConfig, Situation::LineFeedsOnly,
     "DORVEX.CFG ends its lines with LF alone, which ends no line: end every line with CR LF "
     "by running sed -i 's/$/\\r/' DORVEX.CFG in {cwd}"},
    {InputPastEndOfFile, UnitConfig, Situation::Any,
     "DORVEX.CFG has only {lines} line(s): it needs four, each ending in CR LF (line 2 the "
     "user file's directory, line 3 the bulletin's path and base name)"},
    {OutOfStringSpace, UnitConfig, Situation::Any,
     "a line of DORVEX.CFG is longer than 32767 bytes: is it the right file?"},
    {BadFileName, UnitBulletin, Situation::ExtensionOnLine3,
     "line 3 already ends in an extension: drop \"{ext}\"; the program adds \".BBS\""},
    {BadFileName, UnitBulletin, Situation::LongPartOnLine3,
     "the last part of line 3, \"{last}\", is longer than eight characters: shorten it to "
     "eight at most; the program adds \".BBS\""},
    {BadFileName, UnitBulletin, Situation::Any,
     "the bulletin's name \"{name}\" breaks the DOS name rules: use at most eight letters or "
     "digits for each part and none of * ? \" + , : ; < = > [ ] |"},
    {BadFileName, UnitTally, Situation::DosDirectoryKnown,
     "the user file's name \"{name}\" breaks the DOS name rules: {rule}. Leave line 2 empty "
     "where USERS.DAT lies in the board's folder, or write each folder by its short name, as "
     "the Directory: line shows this one's ({dosdir}); line 2 is a folder ending in a "
     "backslash (C:\\BBS\\)",
     HostFamily::Windows},
    {BadFileName, UnitTally, Situation::Any,
     "the user file's name \"{name}\" breaks the DOS name rules: {rule}. Leave line 2 empty "
     "where USERS.DAT lies in the board's folder, or write each folder by its short name (dir "
     "/x lists them); line 2 is a folder ending in a backslash (C:\\BBS\\)",
     HostFamily::Windows},
    {BadFileName, UnitTally, Situation::DosDirectoryKnown,
     "the user file's name \"{name}\" breaks the DOS name rules: {rule}. Leave line 2 empty "
     "where USERS.DAT lies in the board's directory, or write the directory by its DOS name, "
     "as the Directory: line shows this one's ({dosdir}); line 2 is a directory ending in a "
     "slash (/srv/bbs/) or a backslash"},
    {BadFileName, UnitTally, Situation::Any,
     "the user file's name \"{name}\" breaks the DOS name rules: {rule}. Leave line 2 empty "
     "where USERS.DAT lies in the board's directory, or move the board to a directory whose "
     "every part keeps the rules; line 2 is a directory ending in a slash (/srv/bbs/) or a "
     "backslash"},
    {BadFileNameOrNumber, 0, Situation::Any, "the name \"{name}\" is empty: give a file name"},
    {DeviceUnavailable, UnitBulletin, Situation::SocketBulletin,
     "the bulletin {path} is a socket, which no file can be written into (a program made it "
     "there): remove it, or point line 3 at a plain file"},
    {DeviceUnavailable, UnitBulletin, Situation::SpecialBulletin,
     "the bulletin {path} is a FIFO or a device that cannot take it now (a FIFO that nobody "
     "reads): start its reader before the run, or point line 3 at a plain file"},
    {DeviceUnavailable, UnitBulletin, Situation::ReservedDevice,
     "\"{device}\" is a device name Windows reserves in every folder: choose another line 3",
     HostFamily::Windows},
    {DeviceUnavailable, UnitTally, Situation::ReservedDevice,
     "\"{device}\" is a device name Windows reserves in every folder: choose another line 2",
     HostFamily::Windows},
    {DeviceUnavailable, 0, Situation::Any,
     "\"{name}\" names a drive this computer does not have, or a device: use one of its "
     "drives, or no drive",
     HostFamily::Windows},
    {DeviceUnavailable, 0, Situation::Any,
     "\"{name}\" names a drive this host does not have, or a device: use drive C:, which is "
     "the root directory /, or no drive"},
    {PathNotFound, UnitTally, Situation::Any,
     "the directory {missing} ({missinghost}) of the user file does not exist: correct line 2 "
     "or create the directory"},
    {PathNotFound, UnitBulletin, Situation::Any,
     "the directory {missing} ({missinghost}) of the bulletin does not exist: correct line 3 "
     "or create the directory"},
    {PermissionDenied, UnitTally, Situation::Any,
     "another program holds a lock on the user file {path}, or holds it open without sharing "
     "it: run when the board is idle, or have the board release the lock"},
    {PathFileAccessError, UnitTally, Situation::Any,
     "this user may not read the user file {path} (or create it): give the user that runs "
     "orbendale read access to it and its directory"},
    {TooManyFiles, UnitTally, Situation::Any,
     "no user file can be made in its directory (no handle free or the directory full): free "
     "a handle or make room"},
    {Overflow, UnitStats, Situation::Line2WithoutBackslash,
     "the user file {path} {state}, and line 2 does not end in a {separator}: is \"{name}\" "
     "the board's user file? End line 2 with a {separator}, as {line2fixed}"},
    {Overflow, UnitStats, Situation::UserFileMissing,
     "the user file {path} does not exist, so a run creates it empty and stops: line 2 must "
     "name the directory of the board's USERS.DAT (C:\\SRV\\BBS\\)"},
    {Overflow, UnitStats, Situation::UserFileTooShort,
     "the user file {path} holds no whole record ({size} bytes): line 2 must name the "
     "directory of the board's USERS.DAT, which needs at least one 1024-byte record"},
    {Overflow, UnitTally, Situation::Any,
     "the user file {path} is 2 GiB or larger, more than a run can count: is it the right file?"},
    {PathFileAccessError, UnitBulletin, Situation::ReadOnlyBulletin,
     "the bulletin {path} has the read-only attribute: clear it (attrib -r \"{path}\") or "
     "remove the file",
     HostFamily::Windows},
    {PathFileAccessError, UnitBulletin, Situation::ReadOnlyBulletin,
     "the bulletin {path} is read-only: give it write permission (chmod u+w) or remove it"},
    {PathFileAccessError, UnitBulletin, Situation::UnwritableBulletin,
     "this user may not write the bulletin {path}: run orbendale as its owner, or give this "
     "user write permission on it"},
    {PathFileAccessError, UnitBulletin, Situation::ClosedBulletinDirectory,
     "this user may not make files in {dir}: give the user that runs orbendale write and "
     "search permission there, or point line 3 at a directory it may write"},
    {PathFileAccessError, UnitBulletin, Situation::Any,
     "the bulletin {path} cannot be written: check its security and its folder's (icacls) for "
     "the user that runs orbendale",
     HostFamily::Windows},
    {PathFileAccessError, UnitBulletin, Situation::Any,
     "the bulletin {path} cannot be written: check its permissions and its directory's (in "
     "a shared directory like /tmp, the kernel keeps everyone from opening another user's "
     "file there to create it)"},
    {PermissionDenied, UnitBulletin, Situation::Any,
     "the bulletin {path} is locked or held open by another program, or lies on a read-only "
     "medium: run when no caller reads it, or make {dir} writable"},
    {TooManyFiles, UnitBulletin, Situation::Any,
     "no file can be made in {dir} (no handle free, the directory full or a quota reached)"},
    {DiskFull, 0, Situation::Any, "the disk that holds {dir} is full: make room"},
    {FileAlreadyOpen, 0, Situation::Any,
     "lines 2 and 3 name one file twice: give the bulletin a name of its own"},
    {DeviceIoError, 0, Situation::Any, "the disk reports an I/O error: check the medium"},
    {0, 0, Situation::Any,
     "see orbendale-check.txt, in the folder of the programs, for what the error means",
     HostFamily::Windows},
    {0, 0, Situation::Any, "see the manual page orbendale-check(1) for what the error means"},
};

// The file type bits of a socket in a Unix file mode. KindOf in board_facts.cc names the same
// value "socket", and the two must agree.
constexpr std::uint32_t kSocketType = 0140000;

// Cuts after the last separator or drive colon: "C:\SRV\BBS\CALLS" and "C:CALLS" both give
// "CALLS". A line that ends in a separator gives an empty string.
std::string LastPart(const std::string& line) {
  std::size_t cut = line.find_last_of("\\/:");
  return cut == std::string::npos ? line : line.substr(cut + 1);
}

// The first part of the failing name that is a reserved device name, as the name spells it
// without its extension ("PRN" of "out\\PRN.BBS"); empty when there is none.
std::string ReservedDevicePart(const std::string& name) {
  std::size_t start = 0;
  // After an ending separator start equals the size; the part is then empty, is passed over, and
  // the next start ends the loop.
  while (start <= name.size()) {
    // The colon cuts too, so "C:PRN" is tried as "C" and "PRN". In "out\PRN.BBS" the parts run
    // from 0 to 3 and from 4 to 11.
    std::size_t end = name.find_first_of("\\/:", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    // The test sees the part with its extension, the answer leaves it off. Without a point, find
    // gives npos and substr keeps the whole part.
    if (!part.empty() && IsReservedDeviceName(part)) return part.substr(0, part.find('.'));
    start = end + 1;
  }
  return {};
}

// Steps other than the bulletin's fall to the user file. That suits the statistics step, whose
// overflow comes from what the user file holds; for the configuration step AdviceFor sets {name}
// to DORVEX.CFG itself. The reference points into result and must not outlive it.
const NameFact& FailingName(const CheckResult& result) {
  return result.run.where.unit == UnitBulletin ? result.bulletin : result.userFile;
}

// Tests one situation against the facts, whatever the error was. Facts the check did not get to
// keep their defaults (no user file, no records), so an answer means something just together with
// the error and step of the row that asks.
bool Holds(const CheckResult& result, Situation situation) {
  const std::string& line3 = result.run.config.bulletinPrefix;
  const std::string last = LastPart(line3);
  std::optional<DosPart> part = last.empty() ? std::nullopt : NormaliseDosPart(last);
  switch (situation) {
    case Situation::Any:
      return true;
    case Situation::LineFeedsOnly:
      return result.run.config.line1.find('\n') != std::string::npos;
    case Situation::NoDosDirectory:
      // DirectoryFacts leaves dosDirectory empty when the working directory has no DOS form.
      return result.dosDirectory.empty();
    case Situation::ShortNamesOff:
      // NoDosDirectory holds in this case as well, so the row for short names has to be tried
      // before it.
      return result.dosDirectory.empty() && result.shortNamesOff;
    case Situation::ExtensionOnLine3:
      // "CALLS.BBS" passes as a part by itself, but the added suffix makes it "CALLS.BBS.BBS",
      // which has a second point.
      return part && last.find('.') != std::string::npos;
    case Situation::LongPartOnLine3:
      // The normalised part has a point that the line itself lacks, which marks a part too long
      // for a base name. A short one such as "CALLS" gains no point.
      return part && last.find('.') == std::string::npos &&
             part->upper.find('.') != std::string::npos;
    case Situation::Line2WithoutBackslash: {
      // A drive alone ("C:") names that drive's directory; it needs no backslash.
      const std::string& line2 = result.run.config.userFilePrefix;
      return !line2.empty() && line2.back() != '\\' && line2.back() != '/' && line2.back() != ':' &&
             result.users.records == 0;
    }
    case Situation::UserFileMissing:
      return !result.users.exists;
    case Situation::UserFileTooShort:
      // A missing file has no records either, so this row stands below the one for
      // UserFileMissing.
      return result.users.records == 0;
    case Situation::ReadOnlyBulletin:
      // readOnly means that no write bit is set for anyone: mode 0444 fits here, while another
      // owner's file of mode 0644 is left to UnwritableBulletin.
      return result.output.exists && result.output.readOnly;
    case Situation::UnwritableBulletin:
      return result.output.exists && !result.output.mayWriteFile;
    case Situation::SpecialBulletin:
      // A socket fits this as well, so the row for SocketBulletin must come first. A directory is
      // kept out because the sentence speaks of a FIFO or a device.
      return result.output.exists && !result.output.status.isRegular &&
             !result.output.status.isDirectory;
    case Situation::SocketBulletin:
      return result.output.exists && result.output.status.typeBits == kSocketType;
    case Situation::DosDirectoryKnown:
      return !result.dosDirectory.empty();
    case Situation::ClosedBulletinDirectory:
      return !result.output.mayWriteDirectory;
    case Situation::ReservedDevice:
      return !ReservedDevicePart(FailingName(result).name).empty();
    case Situation::UnsafeLink:
      // This and the cases below repeat the reason the run itself recorded, not what the check's
      // own walk of the name was refused for.
      return result.run.refusal.reason == WalkRefusal::UnsafeLink;
    case Situation::SharedDirectoryLink:
      return result.run.refusal.reason == WalkRefusal::SharedDirectoryLink;
    case Situation::InPlaceOwner:
      return result.run.refusal.reason == WalkRefusal::InPlaceOwner;
    case Situation::Mismatch:
      return result.run.refusal.reason == WalkRefusal::Mismatch;
    case Situation::SharedInstructions:
      return result.run.refusal.reason == WalkRefusal::SharedInstructions;
    case Situation::NoUserChange:
      return result.run.refusal.reason == WalkRefusal::NoUserChange;
  }
  // The switch has no default, so a compiler that warns of unhandled enum values points to a new
  // Situation without a case.
  return false;
}

// The sentence with each {name} mark replaced by its value as safe text (in quotes, as
// quoted safe text), in one pass over the sentence: a value is never read for marks, so
// "x{dir}" in a name is printed as it is. The values of safe are safe text already.
std::string Fill(std::string_view text, const std::map<std::string, std::string>& values,
                 const std::map<std::string, std::string>& safe) {
  std::string filled;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('{', at);
    // Without an opening brace close becomes npos too, so the one test below ends the loop both
    // for a text with no more marks and for a brace that is not closed.
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    filled += text.substr(at, open - at);
    const std::string mark(text.substr(open + 1, close - open - 1));
    // Both neighbours of the mark must be quote marks: "{part}" counts as quoted, {cwd} does not.
    // The bounds are tested first, so a mark at either end of the text reads nothing outside it.
    const bool quoted =
        open > 0 && text[open - 1] == '"' && close + 1 < text.size() && text[close + 1] == '"';
    // The raw values are searched first, so a key present in both maps would be taken from here
    // and escaped.
    if (auto value = values.find(mark); value != values.end()) {
      filled += quoted ? SafeBytes(value->second) : PlainBytes(value->second);
    } else if (auto known = safe.find(mark); known != safe.end()) {
      filled += known->second;
    } else {
      filled += text.substr(open, close + 1 - open);
    }
    at = close + 1;
  }
  // Adds what follows the last mark, or the whole text when it has none. The start cannot pass the
  // end of the text, since close lies inside it, so substr does not throw.
  filled += text.substr(at);
  return filled;
}

int LinesRead(const CheckResult& result) {
  int read = 0;
  for (const ConfigLineFact& line : result.lines) read += line.read ? 1 : 0;
  return read;
}

// How the name can reach its file without the link.
std::string DirectWords(std::uint16_t unit) {
  // The words land in the middle of a sentence, after "or" or a colon, hence the small first
  // letter and no full stop.
  switch (unit) {
    case UnitConfig:
      return "put DORVEX.CFG itself in place of the link";
    case UnitTally:
      return "name the user file's real directory on line 2 instead of the link";
    case UnitBulletin:
      return "name the bulletin's real place on line 3 instead of the link";
    default:
      break;
  }
  return "name the file itself, not through the link";
}

// Users and groups are numbered apart, so id 100 can be one of each and the group flag must match
// as well as the id. An account the database does not name is told by number: "group 100", "uid
// 1000", or "root" for user 0.
std::string AccountWords(const std::vector<AccountFact>& accounts, bool group, std::uint32_t id) {
  for (const AccountFact& account : accounts) {
    if (account.group == group && account.id == id && !account.name.empty()) {
      return group ? "group " + account.name : account.name;
    }
  }
  return group ? "group " + std::to_string(id) : OwnerWords(id);
}

// One way somebody else can change the board's instructions, and the command that ends it.
struct WriterWords {
  std::string who;
  // To be run in the board's directory, as its file names are relative; empty where this entry
  // calls for no command.
  std::string fix;
};

WriterWords WordsFor(const BoardWriter& writer, const BoardRights& rights,
                     const std::vector<AccountFact>& accounts) {
  const std::string account = AccountWords(accounts, writer.group, writer.id);
  // The form in which setfacl names an entry: "u:1000" or "g:100". The number also works for an
  // account that has no name in the database.
  const std::string listed = (writer.group ? "g:" : "u:") + std::to_string(writer.id);
  switch (writer.way) {
    case BoardWriterWay::OwnsFile:
      // The entry of the directory's owner carries the chown where one is needed, so none is given
      // here.
      return {"DORVEX.CFG belongs to " + account, ""};
    case BoardWriterWay::OwnsDirectory: {
      // The directory's owner can rename DORVEX.CFG anyway: theirs it must be.
      const bool ownsFile =
          std::any_of(rights.writers.begin(), rights.writers.end(), [&](const BoardWriter& other) {
            return other.way == BoardWriterWay::OwnsFile && other.id == writer.id;
          });
      // Where the file belongs to one account and the directory to another called sysop, the
      // command is "chown sysop DORVEX.CFG", and both then have one owner. Where one account owns
      // both already, the command stays empty.
      return {"its directory belongs to " + account,
              ownsFile ? "" : "chown " + account + " DORVEX.CFG"};
    }
    case BoardWriterWay::GroupWritesFile:
      return {account + " may write DORVEX.CFG", "chmod g-w DORVEX.CFG"};
    case BoardWriterWay::GroupWritesDirectory:
      // Renaming needs write permission on the directory, not on the file, so a closed DORVEX.CFG
      // can still be swapped for another. That is why the directory gets a command of its own.
      return {account + " may rename what its directory holds", "chmod g-w ."};
    case BoardWriterWay::OthersWriteFile:
      return {"everybody may write DORVEX.CFG", "chmod o-w DORVEX.CFG"};
    case BoardWriterWay::OthersWriteDirectory:
      return {"everybody may rename what its directory holds", "chmod o-w ."};
    case BoardWriterWay::ListWritesFile:
      return {"the access list of DORVEX.CFG lets " + account + " write it",
              "setfacl -x " + listed + " DORVEX.CFG"};
    case BoardWriterWay::ListWritesDirectory:
      return {"the access list of its directory lets " + account + " write it",
              "setfacl -x " + listed + " ."};
  }
  return {};
}

// What the user file is, for the hint that line 2 lacks its last separator.
std::string UserFileState(const CheckResult& result) {
  // The wording supposes a file without a whole record, which Line2WithoutBackslash has checked by
  // the time {state} is printed. A file of 1000 bytes "holds no whole record (1000 bytes)", as a
  // record takes 1024.
  if (!result.users.exists) return "does not exist, so a run creates it empty";
  return result.users.size == 0
             ? "is empty"
             : "holds no whole record (" + std::to_string(result.users.size) + " bytes)";
}

// Whether line 2 is written with slashes: then a slash ends it, as the rest. A line with
// neither takes the host's own.
bool Slashed(const CheckResult& result, HostFamily host) {
  const std::string& line2 = result.run.config.userFilePrefix;
  const bool slash = line2.find('/') != std::string::npos;
  const bool backslash = line2.find('\\') != std::string::npos;
  // Equal flags mean that the line holds neither kind or both, so it does not decide and the host
  // does: slash for Posix, backslash otherwise. "/srv/bbs" gives a slash on either host.
  return slash == backslash ? host == HostFamily::Posix : slash;
}

// The rule a name part breaks, in words, as safe text: "\"orbendale-2.0.1\" has a second
// point ...". What editors put into a line is told as such.
std::string PartFaultWords(const std::string& part) {
  std::string quoted(1, '"');  // not "\"" + string: see FaultOfDosPart
  quoted.append(SafeBytes(part)).append(1, '"');
  char refused = 0;
  // The offending character comes back through refused and is read in the RefusedCharacter case
  // alone.
  switch (FaultOfDosPart(part, nullptr, &refused)) {
    case DosPartFault::None:
      break;
    case DosPartFault::Empty:
      return quoted + " has no name before its point, blanks aside";
    case DosPartFault::RefusedCharacter: {
      if (refused == '"') {
        return "it is in quote marks, which are no part of a DOS name: write the path without "
               "them, even where it holds blanks";
      }
      // char may be signed: the byte C3 of a UTF-8 letter would then be negative, pass the test
      // for less than 0x20 and be reported as a control byte.
      const auto byte = static_cast<unsigned char>(refused);
      if (byte < 0x20 || byte == 0x7F) {
        return quoted + " holds the control byte " + SafeBytes(std::string(1, refused));
      }
      return quoted + " holds \"" + SafeBytes(std::string(1, refused)) +
             "\", which no DOS name may hold (none of * ? \" + , : ; < = > [ ] |)";
    }
    case DosPartFault::LeadingPoint:
      return quoted + " begins with a point";
    case DosPartFault::SecondPoint:
      return quoted +
             " has a second point: a DOS name has one at most, before an extension "
             "of up to three characters";
    case DosPartFault::LongBase:
      return quoted + " has more than eight characters before its point";
  }
  // Empty words mean that the part breaks no rule, and BrokenRuleWords goes on to the next one.
  return {};
}

std::string JoinWords(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Gives "a", "a and b" or "a, b and c". The first part is tested before the last, so a single
    // one gets no "and".
    joined += i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ";
    joined += parts[i];
  }
  return joined;
}

// One walk over the writers serves two texts: with fixes false it tells who can change the
// instructions, with fixes true the commands that end it.
std::string BoardWords(const BoardRights& rights, const std::vector<AccountFact>& accounts,
                       bool fixes) {
  std::vector<std::string> parts;
  for (const BoardWriter& writer : rights.writers) {
    WriterWords words = WordsFor(writer, rights, accounts);
    std::string& part = fixes ? words.fix : words.who;
    // Entries with no command drop out, and words already in the list are not repeated; the rest
    // keep the order of the writers.
    if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end())
      parts.push_back(part);
  }
  return JoinWords(parts);
}

// Why the name breaks the DOS rules, as safe text: what an editor put in first (UTF-16, whose
// zero bytes line input drops, so that each line after the first begins with the LF of the
// line before; a byte-order mark), then the first part that breaks a rule, then the rules of
// the whole name.
std::string BrokenRuleWords(const ReportConfig& config, const std::string& name) {
  const std::string& line = config.userFilePrefix;
  if (line.starts_with('\n') || config.line1.starts_with("\xFF\xFE") ||
      config.line1.starts_with("\xFE\xFF")) {
    return "DORVEX.CFG is saved as UTF-16 (\"Unicode\"): save it as ANSI text";
  }
  // The whole line is searched, not just its start, so a mark in the middle of the path is told as
  // well.
  if (line.find("\xEF\xBB\xBF") != std::string::npos) {
    return "line 2 holds a byte-order mark (bytes EF BB BF) an editor wrote: save DORVEX.CFG "
           "as ANSI text, or as UTF-8 without a byte-order mark";
  }
  // The drive's colon is passed over, or it would be reported as a refused character; a later
  // colon stays in its part and is reported. "D:\BBS-2.0.1\USERS.DAT" starts at 2, skips the empty
  // part before the backslash and stops at "BBS-2.0.1" for its second point.
  std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  while (start <= name.size()) {
    // npos is the largest value of its type, so min turns "no separator left" into the end of the
    // name.
    std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    // Doubled separators leave empty parts, and "." and ".." are steps through directories, not
    // names; the rules for a part do not apply to them.
    if (part.empty() || part == "." || part == "..") continue;
    if (std::string words = PartFaultWords(part); !words.empty()) return words;
  }
  // Reached when the parts pass one by one, so what is wrong must lie in the name as a whole.
  return "its full DOS name is longer than " + std::to_string(kMaxDosPathLength) +
         " characters, or a \"..\" in it goes above the root";
}

}  // namespace

std::string OwnerWords(std::uint32_t owner) {
  return owner == 0 ? "root" : "uid " + std::to_string(owner);
}

// Tells the reader that the check goes on as the board's account, as TakeBoardRights decided;
// empty when it did not become that account.
std::string ActingWords(const CheckResult& result) {
  if (!result.acting) return {};
  bool file = false, directory = false;
  for (const BoardWriter& writer : result.rights.writers) {
    file = file || writer.way == BoardWriterWay::OwnsFile;
    directory = directory || writer.way == BoardWriterWay::OwnsDirectory;
  }
  const std::string account = AccountWords(result.accounts, false, result.rights.user);
  // The last choice is for an account that owns neither and can write in another way, such as
  // through an access list. With the file alone owned by sysop the result is "DORVEX.CFG belongs
  // to sysop: a run as root here runs as sysop".
  const std::string what = file && directory ? "DORVEX.CFG and this directory belong to "
                           : file            ? "DORVEX.CFG belongs to "
                           : directory       ? "this directory belongs to "
                                             : "DORVEX.CFG can be changed by ";
  return what + account + ": a run as root here runs as " + account;
}

// With no account list the words fall back to numbers, so a board account appears as "uid 1000".
std::string RefusalWords(const WalkRefusalDetail& refusal) { return RefusalWords(refusal, {}); }

// The path and the account names go in as they came, without escaping, so whoever prints the
// result has to escape it, as AdviceFor does by handing it to Fill among the raw values. There is
// no full stop, because the advice goes on after it.
std::string RefusalWords(const WalkRefusalDetail& refusal,
                         const std::vector<AccountFact>& accounts) {
  const std::string path = "`" + refusal.hostPath + "`";
  switch (refusal.reason) {
    case WalkRefusal::None:
      break;
    case WalkRefusal::UnsafeLink:
      return "the link " + path + " is owned by " + OwnerWords(refusal.owner) + " and leads to a " +
             (refusal.reachesDirectory ? "directory" : "file") + " of " +
             OwnerWords(refusal.reachedOwner);
    case WalkRefusal::SharedDirectoryLink:
      return "the link " + path + " is owned by " + OwnerWords(refusal.owner) +
             " and stands in a shared directory (sticky and writable by all) of " +
             OwnerWords(refusal.reachedOwner);
    case WalkRefusal::InPlaceOwner:
      return path +
             " is no plain file of one name (it has other names, or is a device, a "
             "FIFO or a socket), is owned by " +
             OwnerWords(refusal.owner) + " and lies in a directory of " +
             OwnerWords(refusal.reachedOwner) + ": it is opened only when it is that owner's own";
    case WalkRefusal::Mismatch:
      return path +
             " is not the file the walk of its name found: it was changed while the "
             "run opened it";
    // With two writers this reads "besides root, DORVEX.CFG belongs to sysop and everybody may
    // write DORVEX.CFG".
    case WalkRefusal::SharedInstructions:
      return "besides root, " + BoardWords(refusal.board, accounts, false);
    case WalkRefusal::NoUserChange:
      return BoardWords(refusal.board, accounts, false) + ", so a run with root's rights here " +
             "runs as " + AccountWords(accounts, false, refusal.board.user) +
             ", and this one cannot become that account";
  }
  return {};
}

std::string AdviceFor(const CheckResult& result) { return AdviceFor(result, kThisHost); }

std::string AdviceFor(const CheckResult& result, HostFamily host) {
  if (!result.run.failed) return {};
  // Rows are matched against the low byte of the error id alone.
  const std::uint8_t number = static_cast<std::uint8_t>(result.run.errorId & 0xFF);
  const std::uint16_t unit = result.run.where.unit;
  const NameFact& name = FailingName(result);
  const std::string last = LastPart(result.run.config.bulletinPrefix);
  const std::size_t point = last.find('.');
  // The values are made before a row is chosen, so the helpers must cope with facts that were not
  // gathered. {path} falls back to the DOS name because a failed walk leaves hostPath empty, and
  // {dir} to the working directory. {dosdir} regains the backslash that DirectoryFacts cut:
  // "C:\SRV\BBS" becomes "C:\SRV\BBS\", while "C:\" stays as it is.
  const std::map<std::string, std::string> values = {
      {"cwd", result.directory},
      {"part", result.dosRefusedPart},
      {"lines", std::to_string(LinesRead(result))},
      {"ext", point == std::string::npos ? std::string() : last.substr(point)},
      {"last", last},
      {"name", unit == UnitConfig ? std::string("DORVEX.CFG") : name.name},
      {"path", name.hostPath.empty() ? name.dosName : name.hostPath},
      {"missing", name.missingDosPart},
      {"missinghost", name.missingHostPart},
      {"dir", result.output.directory.empty() ? result.directory : result.output.directory},
      {"size", std::to_string(result.users.size)},
      {"device", ReservedDevicePart(name.name)},
      {"refusal", RefusalWords(result.run.refusal, result.accounts)},
      {"fixes", BoardWords(result.run.refusal.board, result.accounts, true)},
      {"account", AccountWords(result.accounts, false, result.run.refusal.board.user)},
      {"owner", OwnerWords(result.run.refusal.owner)},
      {"reached", OwnerWords(result.run.refusal.reachedOwner)},
      {"direct", DirectWords(unit)},
      {"state", UserFileState(result)},
      {"separator", Slashed(result, host) ? "slash" : "backslash"},
      {"line2fixed", result.run.config.userFilePrefix + (Slashed(result, host) ? "/" : "\\")},
      {"dosdir",
       result.dosDirectory.ends_with('\\') ? result.dosDirectory : result.dosDirectory + "\\"},
  };
  const std::map<std::string, std::string> safe = {
      {"rule", unit == UnitTally ? BrokenRuleWords(result.run.config, name.name) : std::string()},
  };
  for (const AdviceRow& row : kAdvice) {
    // An error of 0 in a row fits whatever happened; the two rows at the end of the table use it
    // to catch what no other row explains.
    if (row.error != 0 && row.error != number) continue;
    if (row.unit != 0 && row.unit != unit) continue;
    if (row.host && *row.host != host) continue;
    if (!Holds(result, row.situation)) continue;
    return Fill(row.text, values, safe);
  }
  // Not reached while the table ends in a row that fits whatever error, step and host are given.
  return {};
}

}  // namespace orbendale
