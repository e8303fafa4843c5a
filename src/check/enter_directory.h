// The check's -C DIR: the directory reached as the run reaches every name, by the walk and
// its link rule, and entered through the handle held, never by its path again.
#pragma once

#include <string>

#include "host/file_system.h"

namespace orbendale {

// Empty once the working directory is the directory the path (as the host's users write it) leads
// to; else why not, in words: the walk's refusal, or the error the host's refusal is to the run.
std::string EnterDirectory(FileSystem& fileSystem, const std::string& path);

}  // namespace orbendale
