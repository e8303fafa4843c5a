// The parts of the test directory that std::filesystem gives alike on every host; making and
// removing it are the host's own (support/posix/end_to_end.cc, support/win32/end_to_end.cc).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/end_to_end.h"

namespace orbendale {

namespace fs = std::filesystem;

void TempDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream bad, so this one check covers the open and the write.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempDirectory::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A missing file throws here, so it cannot pass for an empty one as it does with ReadFileBytes.
  if (!in) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDirectory::Exists(const std::string& name) const {
  std::error_code ignored;
  // The entry itself is looked at, so a link whose target is missing still exists.
  return fs::symlink_status(PathOf(name), ignored).type() != fs::file_type::not_found;
}

void TempDirectory::MakeDirectory(const std::string& name) const {
  // Missing parents are made too, and a directory already there is no error.
  fs::create_directories(PathOf(name));
}

std::vector<std::string> TempDirectory::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    names.push_back(fs::relative(entry.path(), path_).generic_string());
  }
  // The iterator's order is unspecified; sorting lets a test compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orbendale
