#include "check/board_facts.h"

#include <algorithm>
#include <optional>

#include "check/board_check.h"
#include "check/staged_file_system.h"
#include "host/process.h"
#include "host/terminal.h"
#include "report/report_config.h"
#include "report/run_unit.h"
#include "report/user_record.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/dos_host_paths.h"
#include "runtime/files/dos_name.h"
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

void DirectoryFacts(FileSystem& view, CheckResult& result) {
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
}

// The check's own walk of a name, by the run's own code on the check's staged view of the
// host, as an input open walks it. Its entry comes back for a closer look.
WalkRecord WalkName(FileChannels& channels, std::vector<WalkRecord>& walks,
                    const std::string& name) {
  try {
    channels.Locate(1, name, HostStep::OpenInput);
  } catch (const RunError&) {
    // Kept in the record.
  }
  WalkRecord walk = std::move(walks.back());
  walks.clear();
  return walk;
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
  // A failure while reading line n leaves lines 1 to n - 1 read; one while closing, all.
  int linesRead = kConfigLineCount;
  if (run.failed && run.where.unit == UnitConfig) {
    const int position = run.where.position;
    const int first = kConfigFirstLineStep.position;
    linesRead = position >= first && position < kConfigCloseStep.position ? position - first
                : position == kConfigCloseStep.position                   ? kConfigLineCount
                                                                          : 0;
  }
  for (int number = 1; number <= kConfigLineCount; ++number) {
    result.lines.push_back(
        {number, number <= linesRead, *lines[number - 1], number == 2 || number == 3});
  }
}

// The run made the file the walk found missing: a staged file is at its entry now.
bool RunCreated(StagedFileSystem& staged, const WalkRecord* walk) {
  return walk != nullptr && walk->error == 0 && !walk->entry.exists &&
         staged.StagedContentsAt(walk->entry.directory.Get(), walk->entry.name).has_value();
}

UserFileFact UserFileFacts(FileSystem& view, const WalkedEntry& entry, bool runCreates) {
  UserFileFact fact;
  fact.exists = entry.exists;
  if (!fact.exists) {
    fact.runCreates = runCreates;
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

struct TrialOpen {
  BulletinRoute route = BulletinRoute::None;
  std::uint16_t refusal = 0;
};

// Opens the bulletin through the run's own channel code on a fresh staged file system and
// watches what it does: a new file beside it (replaced whole), or the file itself opened.
TrialOpen TryOpeningBulletin(FileSystem& host, WriteProbe& probe, const std::string& name,
                             bool fifoReaders) {
  TrialOpen trial;
  StagedFileSystem staged(host, probe);
  staged.AssumeFifoReaders(fifoReaders);
  std::vector<WalkRecord> walks;
  try {
    FileChannels channels(staged);
    channels.KeepWalks(&walks);
    channels.OpenForReplacement(1, name);
    channels.CloseAllFiles();
  } catch (const RunError& error) {
    trial.refusal = error.id();
    return trial;
  }
  // The bulletin's own name is opened either way; a temporary file made beside it is what
  // tells a replacement from a write in place.
  const std::string target = EntryPathOf(staged, walks.back());
  trial.route = BulletinRoute::InPlace;
  for (const StagedChange& change : staged.Changes()) {
    if (change.kind == StagedChange::Kind::Create && change.path != target) {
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

// The facts of DORVEX.CFG and of each name the run read from it, walked by the check on its
// view as an input open walks them; what the run did with them from its own walks.
void NameFacts(FileSystem& host, WriteProbe& probe, StagedFileSystem& view,
               StagedFileSystem& staged, const RunRecord& run, CheckResult& result) {
  FileChannels channels(view);
  std::vector<WalkRecord> walks;
  channels.KeepWalks(&walks);
  NameFact config = NameFactOf(WalkName(channels, walks, kConfigFileName));
  TakeRunRefusal(run, UnitConfig, config);
  result.configFound = config.refusal == 0 && config.exists;
  result.configRefusal = config.refusal;
  result.configRefused = config.refused;
  result.configHostPath = config.hostPath;
  if (result.lines[1].read) {
    const std::string name = run.config.userFilePrefix + kUserFileSuffix;
    WalkRecord walk = WalkName(channels, walks, name);
    result.userFile = NameFactOf(walk);
    TakeRunRefusal(run, UnitTally, result.userFile);
    if (result.userFile.refusal == 0 && walk.error == 0) {
      result.users = UserFileFacts(view, walk.entry, RunCreated(staged, RunWalkOf(run, name)));
    }
  }
  if (result.lines[2].read) {
    WalkRecord walk = WalkName(channels, walks, run.config.bulletinPrefix + kBulletinSuffix);
    result.bulletin = NameFactOf(walk);
    TakeRunRefusal(run, UnitBulletin, result.bulletin);
    if (result.bulletin.refusal == 0 && walk.error == 0) {
      result.output = BulletinFacts(host, probe, view, result.bulletin, walk.entry);
    }
  }
}

}  // namespace

NameFact NameFactOf(const WalkRecord& walk) {
  NameFact fact;
  fact.known = true;
  fact.name = walk.name;
  fact.refused = walk.refused;
  if (walk.path) fact.dosName = walk.path->FullName();
  if (walk.error != 0) {
    fact.refusal = walk.error;
    if (walk.error == PathNotFound && walk.path && walk.stop.parts > 0) {
      const auto count = static_cast<long>(walk.stop.parts);
      const DosPath& path = *walk.path;
      fact.missingDosPart = DosPath{{path.parts.begin(), path.parts.begin() + count},
                                    {path.spelled.begin(), path.spelled.begin() + count},
                                    path.drive}
                                .FullName();
      fact.missingHostPart = walk.stop.hostPath;
    }
    return fact;
  }
  fact.hostPath = walk.entry.HostPath();
  fact.directory = walk.entry.directoryPath;
  fact.entry = walk.entry.name;
  fact.exists = walk.entry.exists;
  return fact;
}

const WalkRecord* RunWalkOf(const RunRecord& run, const std::string& name) {
  const WalkRecord* found = nullptr;
  for (const WalkRecord& walk : run.walks) {
    if (walk.name == name) found = &walk;
  }
  return found;
}

std::string EntryPathOf(const StagedFileSystem& staged, const WalkRecord& walk) {
  return staged.DirectoryPath(walk.entry.directory.Get()) + walk.entry.name;
}

void GatherFacts(FileSystem& host, WriteProbe& probe, CheckResult& result) {
  TakeBoardRights(host, result);
  // Even the facts are gathered on a staged file system: nothing here can change the disk.
  StagedFileSystem view(host, probe);
  DirectoryFacts(view, result);

  StagedFileSystem staged(host, probe);
  RunRecord run;
  run.keepWalks = true;
  SilentTerminal terminal;
  RunReport(staged, terminal, &run);
  ReadConfigLines(run, result);
  NameFacts(host, probe, view, staged, run, result);
  // The file the run wrote, where the run's own walk of the bulletin's name found it.
  const WalkRecord* written = RunWalkOf(run, run.config.bulletinPrefix + kBulletinSuffix);
  if (!run.failed && written != nullptr) {
    result.writtenHostPath = EntryPathOf(staged, *written);
    result.bulletinBytes =
        staged.StagedContentsAt(written->entry.directory.Get(), written->entry.name);
  }
  // Its walks hold directories of the staged file systems, which end here.
  run.walks.clear();
  result.run = std::move(run);
}

}  // namespace orbendale
