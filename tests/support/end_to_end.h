// Running the real program: a fresh directory of its own under /tmp, real files, stdin from
// /dev/null, stdout captured, no controlling terminal.
#pragma once

#include <string>
#include <vector>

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

struct RunResult {
  int exitStatus = -1;  // -1 when the process did not exit normally
  std::string output;   // the bytes written to standard output
};

// Runs the program with the directory as its working directory. Each extra environment
// entry is "NAME=value".
RunResult RunProgram(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& environment = {});
// The same for a command line: the program and its arguments.
RunResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                     const std::vector<std::string>& environment = {});
RunResult RunOrbendale(const std::string& directory,
                       const std::vector<std::string>& environment = {});

// Writes DORVEX.CFG with four lines ending CR LF.
void WriteConfig(const TempDirectory& dir, const std::string& userFilePrefix,
                 const std::string& bulletinPrefix);

}  // namespace orbendale
