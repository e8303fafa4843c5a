// The check's -C DIR: the directory reached as the run reaches every name, by the walk and
// its link rule, and entered through the handle held, never by its path again.
#pragma once

#include <string>

#include "host/file_system.h"

namespace orbendale {

struct EnteredDirectory {
  // Empty once the working directory is the directory the path leads to; else why not, in
  // words: the walk's refusal, or the error the host's refusal is to the run.
  std::string refusal;
  bool denied = false;  // the host refused this user the search of a directory on the way
};

// Enters the directory at the path, written as the host's users write it.
EnteredDirectory EnterDirectory(FileSystem& fileSystem, const std::string& path);

}  // namespace orbendale
