/*
 * Runs real programs in scratch directories and collects what they print. A TempDirectory makes
 * its directory on construction and removes it with its contents on destruction, so it must
 * outlive the runs that use it. RunOrbendale and RunProgram both end in RunCommand, which forks,
 * redirects the child's standard streams, waits for it and reads its output back from a temporary
 * file.
 */
#include "support/end_to_end.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orbendale {

namespace fs = std::filesystem;

TempDirectory::TempDirectory() {
  // Eight characters without a point: a DOS name as it stands, so an absolute name of a file
  // in here finds this directory by its exact spelling and never a sibling's.
  char pattern[] = "/tmp/obXXXXXX";
  // mkdtemp replaces the X's in place, so the pattern is a writable array and is copied to path_
  // only afterwards.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // A directory without its owner's read, write and search bits cannot be emptied, so they come
  // back before the removal. The error code keeps a failure from throwing out of the destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void TempDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers it too.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempDirectory::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDirectory::Exists(const std::string& name) const {
  std::error_code ignored;
  // The link itself is looked at, so a dangling link still counts as existing.
  return fs::symlink_status(PathOf(name), ignored).type() != fs::file_type::not_found;
}

void TempDirectory::MakeDirectory(const std::string& name) const {
  fs::create_directories(PathOf(name));
}

std::vector<std::string> TempDirectory::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    names.push_back(fs::relative(entry.path(), path_).string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunProgram(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& environment) {
  return RunCommand({program}, directory, environment);
}

RunResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                     const std::vector<std::string>& environment) {
  // Output goes to a file instead of a pipe: the child can never block on a full pipe, so the
  // parent can wait first and read afterwards.
  char outputPath[] = "/tmp/orbendale-stdout-XXXXXX";
  int outputFd = ::mkstemp(outputPath);
  if (outputFd < 0) throw std::runtime_error("mkstemp failed");
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal: the screen is nowhere
    int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    ::dup2(outputFd, STDOUT_FILENO);
    // _exit ends the child without running the test process's exit handlers or flushing its copied
    // buffers.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    // putenv keeps the pointer, not a copy; the strings stay alive in the caller's vector until
    // exec replaces the process.
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  ::waitpid(child, &status, 0);
  // After death by a signal exitStatus keeps its initial -1.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  ::close(outputFd);
  // The child shared outputFd's offset and left it at the end of its output; opening the path anew
  // reads from the start.
  std::ifstream in(outputPath, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ::unlink(outputPath);
  return result;
}

RunResult RunOrbendale(const std::string& directory, const std::vector<std::string>& environment) {
  return RunProgram(ORBENDALE_EXE, directory, environment);
}

void WriteConfig(const TempDirectory& dir, const std::string& userFilePrefix,
                 const std::string& bulletinPrefix) {
  dir.Write("DORVEX.CFG", "Board\r\n" + userFilePrefix + "\r\n" + bulletinPrefix + "\r\nend\r\n");
}

}  // namespace orbendale
