#include "check/board_check.h"

#include <algorithm>
#include <cstdio>

#include "check/check_advice.h"
#include "check/staged_file_system.h"
#include "host/process.h"
#include "report/report_config.h"
#include "report/run_unit.h"
#include "report/user_record.h"
#include "runtime/errors/message_table.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/dos_name.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/replacement_file.h"

namespace orbendale {
namespace {

constexpr const char kUserFileSuffix[] = "USERS.DAT";
constexpr const char kBulletinSuffix[] = ".BBS";
constexpr auto kRecordBytes = static_cast<std::int64_t>(kRecordLength);

// The run's console, when nobody is to see it: not a terminal, so no key is awaited.
class SilentTerminal final : public Terminal {
 public:
  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return false; }
  ScreenSize Size() override { return {}; }
  void Clear(std::uint8_t) override {}
  void Draw(int, int, std::string_view, std::uint8_t) override {}
  void ScrollUp(int, std::uint8_t) override {}
  void PlaceCursor(int, int) override {}
  void WriteOutput(std::string_view) override {}
  void AwaitFreshKey() override {}
  void Finish() override {}
};

struct StepName {
  std::uint16_t unit;
  std::uint16_t first;
  std::uint16_t last;
  const char* text;  // %d: the position less the first plus one
};

// The run's steps as its failure locations number them.
constexpr StepName kStepNames[] = {
    {UnitDriver, 1, 1, "showing the banner"},
    {UnitConfig, 1, 1, "opening DORVEX.CFG"},
    {UnitConfig, 2, 5, "reading line %d of DORVEX.CFG"},
    {UnitConfig, 6, 6, "closing DORVEX.CFG"},
    {UnitTally, 1, 1, "opening the user file"},
    {UnitTally, 2, 2, "taking the user file's length"},
    {UnitTally, 3, 3, "reading the user file's records"},
    {UnitTally, 4, 4, "closing the user file"},
    {UnitStats, 1, 1, "computing the average calls per user"},
    {UnitStats, 2, 5, "computing the percents and bars"},
    {UnitBulletin, 1, 1, "opening the bulletin"},
    {UnitBulletin, 2, 19, "writing the bulletin"},
    {UnitBulletin, 20, 20, "closing the bulletin and putting it in place"},
    {UnitEnd, 1, 1, "closing the files at the end of the run"},
};

std::string DescribeStep(StepLocation where) {
  for (const StepName& row : kStepNames) {
    if (row.unit != where.unit || where.position < row.first || where.position > row.last) {
      continue;
    }
    char text[96];
    std::snprintf(text, sizeof text, row.text, where.position - row.first + 1);
    return text;
  }
  return "step " + StepAddress(where);
}

std::string KindOf(const FileStatus& status) {
  if (status.isRegular) return "regular file";
  if (status.isDirectory) return "directory";
  switch (status.typeBits) {
    case 0020000:
      return "character device";
    case 0060000:
      return "block device";
    case 0010000:
      return "FIFO";
    case 0140000:
      return "socket";
    default:
      break;
  }
  return "special file";
}

// The part of the working directory that has no DOS form, found by the same rule.
std::string RefusedDirectoryPart(const std::string& hostPath) {
  // After the root: "/" or a drive's "C:/".
  std::size_t start = std::min(hostPath.find('/'), hostPath.size()) + 1;
  while (start < hostPath.size()) {
    std::size_t end = std::min(hostPath.find('/', start), hostPath.size());
    std::string name = hostPath.substr(start, end - start);
    start = end + 1;
    if (!name.empty() && !NormaliseDosPart(name)) return name;
  }
  return {};
}

// The prefix of the path whose last part is no directory there: the first one missing.
void FindMissingDirectory(FileSystem& fileSystem, const DosPath& path, NameFact& fact) {
  for (std::size_t count = 1; count < path.parts.size(); ++count) {
    DosPath prefix{{path.parts.begin(), path.parts.begin() + static_cast<long>(count)},
                   {path.spelled.begin(), path.spelled.begin() + static_cast<long>(count)},
                   path.drive};
    WalkedEntry found = WalkDosPath(fileSystem, prefix, HostStep::OpenInput);
    if (!found.exists || !found.status.isDirectory) {
      fact.missingDosPart = prefix.FullName();
      fact.missingHostPart = found.HostPath();
      return;
    }
  }
}

// The name walked as the run walks it, on the check's own staged view of the host. The
// entry comes back for a closer look, unless the walk refused it.
NameFact LocateName(FileSystem& fileSystem, const std::string& name,
                    std::optional<WalkedEntry>* walked = nullptr) {
  NameFact fact;
  fact.known = true;
  fact.name = name;
  DosPath path;
  try {
    path = NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem));
    fact.dosName = path.FullName();
    WalkedEntry entry = WalkDosPath(fileSystem, path, HostStep::OpenInput, &fact.refused);
    fact.hostPath = entry.HostPath();
    fact.directory = entry.directoryPath;
    fact.entry = entry.name;
    fact.exists = entry.exists;
    if (walked != nullptr) walked->emplace(std::move(entry));
  } catch (const RunError& error) {
    fact.refusal = error.id();
    if (error.id() == PathNotFound) {
      try {
        FindMissingDirectory(fileSystem, path, fact);
      } catch (const RunError&) {
      }
    }
  }
  return fact;
}

// The run stopped at this name for a reason of the walk's rules (its open of what the walk
// found): the name is refused, and nothing of the file is looked at.
void TakeRunRefusal(const RunRecord& run, std::uint16_t unit, NameFact& fact) {
  if (!run.failed || run.where.unit != unit || run.refusal.reason == WalkRefusal::None) return;
  if (fact.refused.reason == WalkRefusal::None) fact.refused = run.refusal;
  if (fact.refusal == 0) fact.refusal = run.errorId;
}

void ReadConfigLines(const RunRecord& run, CheckResult& result) {
  const std::string* lines[] = {&run.config.line1, &run.config.userFilePrefix,
                                &run.config.bulletinPrefix, &run.config.line4};
  // A failure while reading line n (config steps 2 to 5) leaves lines 1 to n - 1 read.
  int linesRead = 4;
  if (run.failed && run.where.unit == UnitConfig) {
    linesRead = run.where.position >= 2 && run.where.position <= 5 ? run.where.position - 2
                : run.where.position == 6                          ? 4
                                                                   : 0;
  }
  for (int number = 1; number <= 4; ++number) {
    result.lines.push_back(
        {number, number <= linesRead, *lines[number - 1], number == 2 || number == 3});
  }
}

bool Created(const StagedFileSystem& staged, const std::string& hostPath) {
  for (const StagedChange& change : staged.Changes()) {
    if (change.kind == StagedChange::Kind::Create && change.path == hostPath) return true;
  }
  return false;
}

UserFileFact UserFileFacts(FileSystem& view, const NameFact& name, const WalkedEntry& entry,
                           const StagedFileSystem& staged) {
  UserFileFact fact;
  fact.exists = entry.exists;
  if (!fact.exists) {
    fact.runCreates = Created(staged, name.hostPath);
    return fact;
  }
  fact.size = entry.status.size;
  fact.records = fact.size / kRecordBytes;
  fact.partialBytes = fact.size % kRecordBytes;
  // Only a plain file is opened, as the run opens it: never waiting, and only the very
  // entry the walk found.
  if (!entry.status.isRegular) {
    fact.kind = KindOf(entry.status);
    return fact;
  }
  HeldHandle file;
  FileStatus opened;
  try {
    if (OpenWalked(view, entry, OpenRequest{}, &file, &opened) < 0) return fact;
  } catch (const RunError&) {
    return fact;
  }
  int rc = view.ReadLockConflict(file.Get(), 0, 0);
  fact.lockKnown = rc >= 0;
  fact.locked = rc == 1;
  return fact;
}

// The file a trial's steps write: the name the new file is renamed to, or the file written
// where it lies.
std::string WrittenPath(const StagedFileSystem& staged) {
  std::string written;
  for (const StagedChange& change : staged.Changes()) {
    if (change.kind == StagedChange::Kind::Rename) written = change.to;
    if (change.kind == StagedChange::Kind::OpenForWriting) written = change.path;
  }
  return written;
}

struct TrialOpen {
  BulletinRoute route = BulletinRoute::None;
  std::uint16_t refusal = 0;
  std::string target;  // the host file it opens (or makes), as the run's steps reach it
};

// Opens the bulletin through the run's own channel code on a fresh staged file system and
// watches what it does: a new file beside it (replaced whole), or the file itself opened.
TrialOpen TryOpeningBulletin(FileSystem& host, WriteProbe& probe, const std::string& name,
                             bool fifoReaders) {
  TrialOpen trial;
  StagedFileSystem staged(host, probe);
  staged.AssumeFifoReaders(fifoReaders);
  try {
    FileChannels channels(staged);
    channels.OpenForReplacement(1, name);
    channels.CloseAllFiles();
  } catch (const RunError& error) {
    trial.refusal = error.id();
    return trial;
  }
  trial.target = WrittenPath(staged);
  // The bulletin's own name is opened either way; a temporary file made beside it is what
  // tells a replacement from a write in place.
  trial.route = BulletinRoute::InPlace;
  for (const StagedChange& change : staged.Changes()) {
    if (change.kind == StagedChange::Kind::Create && change.path != trial.target) {
      trial.route = BulletinRoute::Atomic;
    }
  }
  return trial;
}

std::string WhyOf(const BulletinFact& fact) {
  if (fact.route == BulletinRoute::Atomic) {
    return !fact.exists ? "it does not exist yet: a new file is made beside its name and "
                          "renamed into place"
           : ReplacesAtomically(fact.status)
               ? "it is a plain file (a regular file with one link): a new file beside it "
                 "is renamed over it, so callers never see half a bulletin"
               : "a new file beside it is renamed over it (it is a " + fact.kind + " with " +
                     std::to_string(fact.status.linkCount) + " links)";
  }
  if (fact.route != BulletinRoute::InPlace) return {};
  if (!fact.mayWriteDirectory) {
    return "no new file can be made in " + ShownPath(fact.directory) +
           ", so the file itself is cut and rewritten";
  }
  if (fact.exists && !fact.status.isRegular) {
    return "it is a " + fact.kind + ", which stays what it is: it is written in place";
  }
  if (fact.exists) {
    return "it has " + std::to_string(fact.status.linkCount) +
           " links (other names): it is cut and rewritten so they keep showing it";
  }
  return "it is written where it is named";
}

BulletinFact BulletinFacts(FileSystem& host, WriteProbe& probe, StagedFileSystem& view,
                           const NameFact& name, const WalkedEntry& entry) {
  BulletinFact fact;
  fact.directory = entry.directoryPath;
  fact.mayWriteDirectory = view.MayChangeDirectoryAt(entry.directory.Get()) == 0;
  fact.exists = entry.exists && entry.name != ".";
  if (fact.exists) {
    fact.status = entry.status;
    fact.kind = KindOf(fact.status);
    fact.mayWriteFile = view.MayWriteAt(entry.directory.Get(), entry.name) == 0;
    fact.readOnly = (fact.status.mode & 0222) == 0;
    fact.fifo = fact.status.IsFifo();
  }
  TrialOpen trial = TryOpeningBulletin(host, probe, name.name, false);
  fact.route = trial.route;
  fact.openRefusal = trial.refusal;
  fact.why = WhyOf(fact);
  if (fact.fifo) {
    TrialOpen read = TryOpeningBulletin(host, probe, name.name, true);
    fact.withReaderRoute = read.route;
    fact.withReaderRefusal = read.refusal;
  }
  return fact;
}

// Once the facts are gathered, their host paths are shown as the host's users write them.
void ShowHostPaths(CheckResult& result) {
  for (std::string* path :
       {&result.directory, &result.configHostPath, &result.userFile.hostPath,
        &result.userFile.missingHostPart, &result.bulletin.hostPath,
        &result.bulletin.missingHostPart, &result.output.directory, &result.userFile.directory,
        &result.bulletin.directory, &result.writtenHostPath, &result.run.refusal.hostPath,
        &result.configRefused.hostPath, &result.userFile.refused.hostPath,
        &result.bulletin.refused.hostPath}) {
    *path = ShownPath(*path);
  }
}

Verdict Judge(const CheckResult& result) {
  Verdict verdict;
  verdict.writes = !result.run.failed;
  if (verdict.writes) return verdict;
  verdict.errorId = result.run.errorId;
  verdict.errorNumber = static_cast<std::uint8_t>(result.run.errorId & 0xFF);
  verdict.message = std::string(ErrorMessage(result.run.errorId));
  verdict.where = result.run.where;
  verdict.step = DescribeStep(result.run.where);
  return verdict;
}

// The run's decision of whose run this is, taken on the host itself before anything else:
// where the run would become another account, the check becomes it, so that what follows is
// that account's run. DORVEX.CFG is held, never read.
void TakeBoardRights(FileSystem& host, CheckResult& result) {
  FileChannels channels(host);
  try {
    channels.OpenInstructions(1, kConfigFileName);
    channels.CloseAllFiles();
  } catch (const RunError&) {
    // The staged run meets the same refusal and tells it.
  }
  result.rights = channels.Rights();
  // Become even where DORVEX.CFG then could not be opened again as the account.
  result.acting = result.rights.kind == BoardRightsKind::BecomeUser &&
                  host.UserId() == result.rights.user && !host.OverridesPermissions();
  auto name = [&](bool group, std::uint32_t id) {
    for (const AccountFact& known : result.accounts) {
      if (known.group == group && known.id == id) return;
    }
    result.accounts.push_back(AccountFact{group, id, host.AccountName(group, id)});
  };
  if (result.rights.kind == BoardRightsKind::BecomeUser) name(false, result.rights.user);
  for (const BoardWriter& writer : result.rights.writers) {
    if (writer.group || writer.user != kNoOneUser) name(writer.group, writer.id);
  }
}

}  // namespace

std::string StepAddress(StepLocation where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", where.unit, where.position);
  return text;
}

CheckResult CheckBoard(FileSystem& host, WriteProbe& probe) {
  CheckResult result;
  TakeBoardRights(host, result);
  // Even the facts are gathered on a staged file system: nothing here can change the disk.
  StagedFileSystem view(host, probe);
  result.directoryKnown = view.WorkingDirectory(&result.directory) == 0;
  DosDirectory current = ReadCurrentDosDirectory(view);
  if (current.known) {
    result.dosDirectory = DosPath{current.parts, current.spelled, current.drive}.FullName();
    if (result.dosDirectory.ends_with('\\') && result.dosDirectory.size() > 3) {
      result.dosDirectory.pop_back();  // "C:\SRV\BBS"
    }
  } else if (result.directoryKnown) {
    result.dosRefusedPart = RefusedDirectoryPart(result.directory);
    result.shortNamesOff = current.shortNamesOff;
  }

  StagedFileSystem staged(host, probe);
  SilentTerminal terminal;
  RunReport(staged, terminal, &result.run);
  ReadConfigLines(result.run, result);

  NameFact config = LocateName(view, kConfigFileName);
  TakeRunRefusal(result.run, UnitConfig, config);
  result.configFound = config.refusal == 0 && config.exists;
  result.configRefusal = config.refusal;
  result.configRefused = config.refused;
  result.configHostPath = config.hostPath;
  if (result.lines[1].read) {
    std::optional<WalkedEntry> entry;
    result.userFile = LocateName(view, result.run.config.userFilePrefix + kUserFileSuffix, &entry);
    TakeRunRefusal(result.run, UnitTally, result.userFile);
    if (result.userFile.refusal == 0 && entry) {
      result.users = UserFileFacts(view, result.userFile, *entry, staged);
    }
  }
  if (result.lines[2].read) {
    std::optional<WalkedEntry> entry;
    result.bulletin = LocateName(view, result.run.config.bulletinPrefix + kBulletinSuffix, &entry);
    TakeRunRefusal(result.run, UnitBulletin, result.bulletin);
    if (result.bulletin.refusal == 0 && entry) {
      result.output = BulletinFacts(host, probe, view, result.bulletin, *entry);
    }
  }
  if (!result.run.failed) {
    result.writtenHostPath = WrittenPath(staged);
    result.bulletinBytes = staged.StagedContents(result.writtenHostPath);
  }
  ShowHostPaths(result);
  result.verdict = Judge(result);
  result.verdict.advice = AdviceFor(result);
  return result;
}

}  // namespace orbendale
