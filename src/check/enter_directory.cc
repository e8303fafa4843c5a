/*
 * Walks the path to a held directory and makes it the working directory through that handle. Host
 * codes and a RunError thrown on the way both come back as words.
 */
#include "check/enter_directory.h"

#include <cstring>

#include "check/check_advice.h"
#include "host/process.h"
#include "runtime/errors/message_table.h"
#include "runtime/errors/run_error.h"
#include "runtime/files/host_errors.h"
#include "runtime/files/host_walk.h"

namespace orbendale {

EnteredDirectory EnterDirectory(FileSystem& fileSystem, const std::string& path) {
  WalkRefusalDetail refusal;
  try {
    WalkedEntry entry =
        WalkHostPath(fileSystem, TypedHostPath(path), HostStep::OpenInput, true, &refusal);
    if (!entry.exists) return {std::strerror(ENOENT)};
    if (entry.name != ".") return {std::strerror(ENOTDIR)};
    int rc = fileSystem.ChangeDirectory(entry.directory.Get());
    return {rc < 0 ? std::strerror(-rc) : std::string(), rc == -EACCES};
  } catch (const RunError& error) {
    // The walk's own reason says more than an error number, so it goes first; denied then stays
    // false.
    if (refusal.reason != WalkRefusal::None) return {RefusalWords(refusal)};
    const bool denied = (error.id() & 0xFF) == ErrorForHostRefusal(HostStep::OpenInput, EACCES);
    return {std::string(ErrorMessage(error.id())), denied};
  }
}

}  // namespace orbendale
