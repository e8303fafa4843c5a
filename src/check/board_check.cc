#include "check/board_check.h"

#include <algorithm>
#include <cstdio>

#include "check/check_advice.h"
#include "check/staged_file_system.h"
#include "host/shown_path.h"
#include "report/report_config.h"
#include "report/run_unit.h"
#include "report/user_record.h"
#include "services/errors/message_table.h"
#include "services/files/dos_host_paths.h"
#include "services/files/dos_name.h"
#include "services/files/file_channels.h"
#include "services/files/replacement_file.h"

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
  switch (status.mode & 0170000) {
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

void FindMissingDirectory(FileSystem& fileSystem, const DosPath& path, NameFact& fact) {
  for (std::size_t count = 1; count < path.parts.size(); ++count) {
    DosPath prefix{{path.parts.begin(), path.parts.begin() + static_cast<long>(count)},
                   {path.spelled.begin(), path.spelled.begin() + static_cast<long>(count)}};
    HostFile found = ResolveHostPath(fileSystem, prefix);
    FileStatus status;
    if (!found.exists || fileSystem.PathStatus(found.hostPath, true, &status) < 0 ||
        !status.isDirectory) {
      fact.missingDosPart = prefix.FullName();
      fact.missingHostPart = found.hostPath;
      return;
    }
  }
}

NameFact LocateName(FileSystem& fileSystem, const std::string& name) {
  NameFact fact;
  fact.known = true;
  fact.name = name;
  DosPath path;
  try {
    path = NormaliseDosName(name, ReadCurrentDosDirectory(fileSystem));
    fact.dosName = path.FullName();
    HostFile file = ResolveHostPath(fileSystem, path);
    fact.hostPath = file.hostPath;
    fact.exists = file.exists;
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

UserFileFact UserFileFacts(FileSystem& host, const NameFact& name, const StagedFileSystem& staged) {
  UserFileFact fact;
  FileStatus status;
  fact.exists = name.exists && host.PathStatus(name.hostPath, true, &status) == 0;
  if (!fact.exists) {
    for (const StagedChange& change : staged.Changes()) {
      if (change.kind == StagedChange::Kind::Create && change.path == name.hostPath) {
        fact.runCreates = true;
      }
    }
    return fact;
  }
  fact.size = status.size;
  fact.records = status.size / kRecordBytes;
  fact.partialBytes = status.size % kRecordBytes;
  // A device or FIFO is not opened: it might hold the check.
  if (!status.isRegular) return fact;
  int handle = host.Open(name.hostPath, OpenRequest{});
  if (handle < 0) return fact;
  int rc = host.ReadLockConflict(handle, 0, 0);
  host.Close(handle);
  fact.lockKnown = rc >= 0;
  fact.locked = rc == 1;
  return fact;
}

// Opens the bulletin through the run's own channel code on a fresh staged file system and
// watches what it does: a new file beside it (replaced whole), or the file itself opened.
BulletinFact BulletinFacts(FileSystem& host, WriteProbe& probe, const NameFact& name) {
  BulletinFact fact;
  std::size_t slash = name.hostPath.rfind('/');
  // A root keeps its slash: "/", or "C:/".
  bool root = slash == 0 || (slash != std::string::npos && name.hostPath[slash - 1] == ':');
  fact.directory = name.hostPath.substr(0, root ? slash + 1 : slash);
  fact.mayWriteDirectory = probe.MayChangeDirectory(fact.directory) == 0;
  fact.exists = name.exists && host.PathStatus(name.hostPath, true, &fact.status) == 0;
  if (fact.exists) {
    fact.kind = KindOf(fact.status);
    fact.mayWriteFile = probe.MayOpen(name.hostPath, FileAccess::Write) == 0;
    fact.readOnly = (fact.status.mode & 0222) == 0;
  }
  StagedFileSystem trial(host, probe);
  try {
    FileChannels channels(trial);
    channels.OpenForReplacement(1, name.name);
  } catch (const RunError& error) {
    fact.openRefusal = error.id();
  }
  // The bulletin's own name is opened (or made) either way; a temporary file made beside it
  // is what tells a replacement from a write in place.
  for (const StagedChange& change : trial.Changes()) {
    bool beside = change.kind == StagedChange::Kind::Create && change.path != name.hostPath;
    if (beside) fact.route = BulletinRoute::Atomic;
    if (fact.route == BulletinRoute::None) fact.route = BulletinRoute::InPlace;
  }
  if (fact.openRefusal != 0) fact.route = BulletinRoute::None;
  if (fact.route == BulletinRoute::Atomic) {
    fact.why = !fact.exists ? "it does not exist yet: a new file is made beside its name and "
                              "renamed into place"
               : ReplacesAtomically(fact.status)
                   ? "it is a plain file (a regular file with one link): a new file beside it "
                     "is renamed over it, so callers never see half a bulletin"
                   : "a new file beside it is renamed over it (it is a " + fact.kind + " with " +
                         std::to_string(fact.status.linkCount) + " links)";
  } else if (fact.route == BulletinRoute::InPlace) {
    if (!fact.mayWriteDirectory) {
      fact.why = "no new file can be made in " + ShownPath(fact.directory) +
                 ", so the file itself is "
                 "cut and rewritten";
    } else if (fact.exists && !fact.status.isRegular) {
      fact.why = "it is a " + fact.kind + ", which stays what it is: it is written in place";
    } else if (fact.exists) {
      fact.why = "it has " + std::to_string(fact.status.linkCount) +
                 " links (other names): it is cut and rewritten so they keep showing it";
    } else {
      fact.why = "it is written where it is named";
    }
  }
  return fact;
}

// Once the facts are gathered, their host paths are shown as the host's users write them.
void ShowHostPaths(CheckResult& result) {
  for (std::string* path : {&result.directory, &result.configHostPath, &result.userFile.hostPath,
                            &result.userFile.missingHostPart, &result.bulletin.hostPath,
                            &result.bulletin.missingHostPart, &result.output.directory}) {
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

}  // namespace

std::string StepAddress(StepLocation where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", where.unit, where.position);
  return text;
}

CheckResult CheckBoard(FileSystem& host, WriteProbe& probe) {
  CheckResult result;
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
  NameFact config = LocateName(view, kConfigFileName);
  result.configFound = config.refusal == 0 && config.exists;
  result.configRefusal = config.refusal;
  result.configHostPath = config.hostPath;

  StagedFileSystem staged(host, probe);
  SilentTerminal terminal;
  RunReport(staged, terminal, &result.run);
  ReadConfigLines(result.run, result);
  if (result.lines[1].read) {
    result.userFile = LocateName(view, result.run.config.userFilePrefix + kUserFileSuffix);
    if (result.userFile.refusal == 0) result.users = UserFileFacts(view, result.userFile, staged);
  }
  if (result.lines[2].read) {
    result.bulletin = LocateName(view, result.run.config.bulletinPrefix + kBulletinSuffix);
    if (result.bulletin.refusal == 0) {
      result.output = BulletinFacts(host, probe, result.bulletin);
    }
  }
  if (!result.run.failed) result.bulletinBytes = staged.StagedContents(result.bulletin.hostPath);
  ShowHostPaths(result);
  result.verdict = Judge(result);
  result.verdict.advice = AdviceFor(result);
  return result;
}

}  // namespace orbendale
