// The facts of a configuration check, gathered on staged file systems: what the run found
// on its walks, what the check's own walks of the same names find by the run's own code, and
// what a trial open of the bulletin does. Nothing here judges them (check/board_check.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/host_walk.h"

namespace orbendale {

class StagedFileSystem;
struct CheckResult;

struct ConfigLineFact {
  int number = 0;
  bool read = false;  // the run got this far into the file
  std::string bytes;  // as read: without its line end
  bool used = false;  // lines 2 and 3
};

// Where a DOS name lies on the host, as every open of the run finds it: by the walk.
struct NameFact {
  bool known = false;         // the configuration line it comes from was read
  std::string name;           // as joined: line + suffix
  std::uint16_t refusal = 0;  // the error the name rules or the walk raise, 0 when none
  std::string dosName;        // normalised: "C:\SRV\BBS\CALLS.BBS"
  std::string hostPath;       // where the walk found it, links taken: "/srv/bbs/CALLS.BBS"
  std::string directory;      // the directory the walk ends holding: "/srv/bbs/"
  std::string entry;          // the entry's host name there: "CALLS.BBS"
  bool exists = false;
  std::string missingDosPart;   // a directory of the path that is not there: "C:\SRV\NOPE"
  std::string missingHostPart;  // "/srv/NOPE"
  // Why the walk, or the run's open of what it found, refused the name; nothing of the file
  // is shown then.
  WalkRefusalDetail refused;
};

struct UserFileFact {
  bool exists = false;
  bool runCreates = false;  // missing, and the run makes it empty
  std::int64_t size = 0;
  std::int64_t records = 0;
  std::int64_t partialBytes = 0;  // a trailing part of less than one record
  bool lockKnown = false;
  bool locked = false;  // another process holds a lock on it
  std::string kind;     // what it is when it is no regular file: "FIFO", "character device"
};

enum class BulletinRoute { None, Atomic, InPlace };

struct BulletinFact {
  bool exists = false;
  FileStatus status;               // when it exists, as the walk found it
  std::string kind;                // "regular file", "directory", "character device", ...
  bool mayWriteFile = false;       // this user may open it for writing
  bool readOnly = false;           // it has no write permission bit, whoever runs
  bool mayWriteDirectory = false;  // this user may make files in its directory
  std::string directory;
  BulletinRoute route = BulletinRoute::None;  // how the run opens it
  std::uint16_t openRefusal = 0;              // the error the run's open raises, 0 when it opens
  std::string why;                            // the reason for the route, in words
  // A FIFO is never opened for writing here: the run is tried without a reader (the verdict)
  // and with one.
  bool fifo = false;
  BulletinRoute withReaderRoute = BulletinRoute::None;
  std::uint16_t withReaderRefusal = 0;
};

// An account the check names, as the user database names it.
struct AccountFact {
  bool group = false;
  std::uint32_t id = 0;
  std::string name;  // empty where the database has none
};

// The facts of a name as a walk of it found them (FileChannels::Locate's record): where the
// name lies, or the error that refused it and the directory of the path that is missing.
NameFact NameFactOf(const WalkRecord& walk);

// The run's last walk of the name as asked, or null where the run stopped before it.
const WalkRecord* RunWalkOf(const RunRecord& run, const std::string& name);

// The host path of the entry a walk on the staged file system found, as the staged changes
// name it: the file the run writes, for the bulletin's walk.
std::string EntryPathOf(const StagedFileSystem& staged, const WalkRecord& walk);

// Decides whose run a run here is and becomes that account (TakeBoardRights), then runs the
// report on a staged copy of the host and gathers every fact into result but the verdict.
void GatherFacts(FileSystem& host, WriteProbe& probe, CheckResult& result);

}  // namespace orbendale
