// Everything the disk can tell about a tree, to show that a run or a check changed nothing
// there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/end_to_end.h"

namespace orbendale {

// Every entry below the directory and the directory itself: kind, mode, owner, links, size,
// modification and change times, identity, and the bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  auto add = [&](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string fact = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid) + " n" + std::to_string(st.st_nlink) + " s" +
                       std::to_string(st.st_size) + " m" + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " c" +
                       std::to_string(st.st_ctim.tv_sec) + "." +
                       std::to_string(st.st_ctim.tv_nsec) + " i" + std::to_string(st.st_ino);
    if (S_ISREG(st.st_mode)) fact += " " + ReadFileBytes(path);
    entries[path] = fact;
  };
  add(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    add(entry.path().string());
  }
  return entries;
}

}  // namespace orbendale
