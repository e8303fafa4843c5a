// The configuration check: a whole run of the report on a staged file system, so that the
// run's own code decides everything and nothing reaches the disk, the facts a sysop needs to
// see why a run here writes a bulletin or stops (check/board_facts.h gathers them), and the
// verdict on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/board_facts.h"
#include "host/file_system.h"
#include "host/write_probe.h"
#include "report/run_report.h"
#include "report/run_unit.h"
#include "runtime/files/board_rights.h"

namespace orbendale {

struct Verdict {
  bool writes = false;
  std::uint16_t errorId = 0;
  std::uint8_t errorNumber = 0;
  std::string message;  // from the message table
  StepLocation where;
  std::string step;    // the step in words: "opening the bulletin"
  std::string advice;  // what to change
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

}  // namespace orbendale
