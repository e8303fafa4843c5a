/*
 * Runs commands for the tests as real child processes and collects their exit status, output and
 * errors, with small helpers for temporary directories, files and the program's configuration.
 * RunCommand prepares the environment and argument arrays, forks, and polls for the child's end
 * until a deadline. The child's streams go to files under /tmp, so the parent need not drain pipes
 * while it waits. RunOrbendale picks the build of the program and leaves the rest to RunCommand.
 */
#include "support/end_to_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orbendale {

namespace fs = std::filesystem;

TempDirectory::TempDirectory() {
  // Eight characters without a point: the directory's DOS name is its own, so no two test
  // directories share one.
  char pattern[] = "/tmp/obXXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern is a writable array and is copied
  // only afterwards.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // A test may have taken away its own rights on the directory; without them remove_all could not
  // empty it. Errors are dropped, as a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// Reads to the end of the stream without asking for a size, which files under /proc give as 0. A
// missing file yields an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string EnvironmentEntry(const std::string& name, const std::string& value) {
#ifdef ORBENDALE_EMULATOR
  // A preload of the target's code is for the program: the emulator hands it on, where the
  // shell or the emulator that starts the program would try to load it themselves.
  if (name == "LD_PRELOAD") return "QEMU_SET_ENV=LD_PRELOAD=" + value;
#endif
  return name + "=" + value;
}

namespace {

// The parent's environment with the changes made.
std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    // A changed name is left out here and added below if it has a value: with A=1 and B=2
    // inherited, changing A to 3 and B to no value leaves just A=3.
    if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) environment.push_back(EnvironmentEntry(name, *value));
  }
  return environment;
}

// A file outside the program's directory that takes one of its output streams.
class CaptureFile {
 public:
  CaptureFile() {
    char pattern[] = "/tmp/orbendale-capture-XXXXXX";
    fd_ = ::mkstemp(pattern);
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
  }
  ~CaptureFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  // Opens the file anew: the offset of fd_ is shared with the child and has moved with its writes.
  std::string Bytes() const { return ReadFileBytes(path_); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

RunResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                     const EnvironmentChanges& environment, std::chrono::seconds timeout) {
  std::vector<std::string> childEnvironment = ChildEnvironment(environment);
  std::vector<char*> argv, envp;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The arrays point into command and childEnvironment, which must stay unchanged until the fork.
  for (std::string& entry : childEnvironment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  CaptureFile output, errors;

  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal, and a process group of its own
    int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output.fd(), STDOUT_FILENO);
    ::dup2(errors.fd(), STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  RunResult result;
  if (child < 0) return result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    // The child leads its own process group, so the negative number also kills processes it
    // started there. The -1 keeps the status from being read as an exit below.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      status = -1;
      ADD_FAILURE() << command[0] << " still ran after " << timeout.count() << " s: killed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After a signal or a timeout exitStatus keeps the value RunResult starts with.
  if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.output = output.Bytes();
  result.errors = errors.Bytes();
  return result;
}

RunResult RunOrbendale(const std::string& directory, const EnvironmentChanges& environment) {
  // A preloaded library needs the dynamically linked build of the program.
  bool preloads = environment.contains("LD_PRELOAD") && environment.at("LD_PRELOAD");
  return RunCommand({preloads ? ORBENDALE_PRELOADABLE_EXE : ORBENDALE_EXE}, directory, environment);
}

std::optional<std::string> FindOnPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::istringstream directories(path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    for (const std::string& name : names) {
      // The order of directories goes before that of names: with /a:/b and the names x and y, /a/y
      // is found before /b/x. An empty part means the current directory.
      std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

void WriteConfig(const TempDirectory& dir, const std::string& userFilePrefix,
                 const std::string& bulletinPrefix) {
  dir.Write("DORVEX.CFG", "Board\r\n" + userFilePrefix + "\r\n" + bulletinPrefix + "\r\nend\r\n");
}

std::string FourRecordBulletinPath() {
  return std::string(ORBENDALE_TEST_DATA) + "/view/four_records.bbs";
}

}  // namespace orbendale
