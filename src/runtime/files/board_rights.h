// Whose run a run in a board is. DORVEX.CFG tells the run where to read and write: whoever
// can change what it says decides that. A run with root's rights (FileSystem::
// OverridesPermissions) therefore acts as the one account that can, so the host decides
// every right as for that account's own run; it never uses root's rights on another's
// behalf. The accounts that can change DORVEX.CFG, other than root and the running user:
// its owner; the owner of its directory (who may rename any entry there, sticky or not); a
// group or everybody that its mode bits let write it, or the directory when that is not
// sticky; any user or group its access list, or the directory's when not sticky, lets write.
// A group counts as its one user where it has no other (a user's own private group).
#pragma once

#include <cstdint>
#include <vector>

#include "host/file_system.h"

namespace orbendale {

constexpr std::uint32_t kNoOneUser = UINT32_MAX;

enum class BoardWriterWay {
  OwnsFile,
  OwnsDirectory,
  GroupWritesFile,  // the mode's group bits
  GroupWritesDirectory,
  OthersWriteFile,  // the mode's bits for everybody
  OthersWriteDirectory,
  ListWritesFile,  // an access-list entry
  ListWritesDirectory,
};

// One way the board's instructions can be changed by somebody else.
struct BoardWriter {
  BoardWriterWay way = BoardWriterWay::OwnsFile;
  bool group = false;  // a group's number in id, else a user's (none for everybody)
  std::uint32_t id = 0;
  std::uint32_t user = kNoOneUser;  // the one user it comes down to, else kNoOneUser
};

enum class BoardRightsKind {
  Own,         // the run keeps its rights: nobody else controls the board
  BecomeUser,  // the run becomes user and acts as that account alone
  Refuse,      // several accounts, a group or everybody control it: no run
};

struct BoardRights {
  BoardRightsKind kind = BoardRightsKind::Own;
  std::uint32_t user = 0;            // BecomeUser's account
  std::uint32_t group = 0;           // its group where the user database has no entry for it
  std::vector<BoardWriter> writers;  // every other account's way of changing the instructions
};

// The decision on DORVEX.CFG opened (file, its status) in its directory (held, its status).
// A run without root's rights keeps them, whoever controls the board.
BoardRights DecideBoardRights(FileSystem& fileSystem, int file, const FileStatus& fileStatus,
                              int directory, const FileStatus& directoryStatus);

}  // namespace orbendale
