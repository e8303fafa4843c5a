// Running real programs: a fresh directory of its own under /tmp, real files, stdin from
// /dev/null, stdout and stderr captured, no controlling terminal.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/user_file_builder.h"

namespace orbendale {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void MakeDirectory(const std::string& name) const;
  // Every entry below the directory, as relative paths, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

struct RunResult {
  int exitStatus = -1;  // -1 when the process did not exit normally, or was timed out
  std::string output;   // the bytes written to standard output
  std::string errors;   // the bytes written to standard error
};

// Changes to the child's environment: a value sets the variable, nothing removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The environment entry that gives a started program of the build the variable's value.
std::string EnvironmentEntry(const std::string& name, const std::string& value);

// Runs the command line (the program, found on PATH unless a path, and its arguments) with
// the directory as its working directory. A command still running after the timeout is
// killed with everything it started, and the test fails with a message.
RunResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                     const EnvironmentChanges& environment = {},
                     std::chrono::seconds timeout = std::chrono::seconds(60));
// Runs the program; with LD_PRELOAD set, its dynamically linked build.
RunResult RunOrbendale(const std::string& directory, const EnvironmentChanges& environment = {});

// The first of the names found as an executable in a directory of PATH.
std::optional<std::string> FindOnPath(const std::vector<std::string>& names);

// Writes DORVEX.CFG with four lines ending CR LF.
void WriteConfig(const TempDirectory& dir, const std::string& userFilePrefix,
                 const std::string& bulletinPrefix);

// The worked example's board: a bulletin CALLS.BBS beside it, four users with 5, 7, 9 and
// 1200 calls.
inline void WriteWorkedExampleBoard(const TempDirectory& dir) {
  WriteConfig(dir, "", "CALLS");
  dir.Write("USERS.DAT", UserFileBytes({5, 7, 9, 1200}));
}

// The bulletin of a board of four users with 5, 7, 9 and 1200 calls, kept as test data.
std::string FourRecordBulletinPath();

// What the program writes first on standard output.
inline const std::string kBanner = "Orbendale v2.0\r\nUsers-by-calls bulletin for the board\r\n";

// The bulletin of the worked example's board, as a clean run writes it.
inline std::string ReferenceBulletin() {
  TempDirectory dir;
  WriteWorkedExampleBoard(dir);
  RunOrbendale(dir.path());
  return dir.Read("CALLS.BBS");
}

// The names in a host directory, sorted; links are not followed.
inline std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orbendale
