// The configuration check: a whole run of the report on a staged file system, so that the
// run's own code decides everything and nothing reaches the disk, and the facts a sysop needs
// to see why a run here writes a bulletin or stops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "runtime/files/board_rights.h"
#include "runtime/files/host_walk.h"

namespace orbendale {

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

struct Verdict {
  bool writes = false;
  std::uint16_t errorId = 0;
  std::uint8_t errorNumber = 0;
  std::string message;  // from the message table
  StepLocation where;
  std::string step;    // the step in words: "opening the bulletin"
  std::string advice;  // what to change
};

// An account the check names, as the user database names it.
struct AccountFact {
  bool group = false;
  std::uint32_t id = 0;
  std::string name;  // empty where the database has none
};

struct CheckResult {
  // Whose run a run here is (runtime/files/board_rights.h); the check became that account
  // too, so every fact below is that run's. acting: the check runs as rights.user.
  BoardRights rights;
  bool acting = false;
  std::vector<AccountFact> accounts;  // the names of every account rights names
  std::string directory;              // the host's working directory
  bool directoryKnown = false;
  std::string dosDirectory;    // "C:\SRV\BBS", when the directory has a DOS form
  std::string dosRefusedPart;  // the part of the directory that has none
  bool shortNamesOff = false;  // and the volume keeps no short name for it
  std::vector<ConfigLineFact> lines;
  bool configFound = false;
  std::uint16_t configRefusal = 0;  // the name DORVEX.CFG cannot even be looked for
  WalkRefusalDetail configRefused;  // why the walk refuses it, when it does
  std::string configHostPath;
  NameFact userFile;
  NameFact bulletin;
  UserFileFact users;
  BulletinFact output;
  RunRecord run;
  std::optional<std::string> bulletinBytes;  // what the run writes
  std::string writtenHostPath;               // the file the run writes, as its own steps reached it
  Verdict verdict;
};

// Runs the report on a staged copy of the host and gathers the facts.
CheckResult CheckBoard(FileSystem& host, WriteProbe& probe);

// "0005:0001".
std::string StepAddress(StepLocation where);

}  // namespace orbendale
