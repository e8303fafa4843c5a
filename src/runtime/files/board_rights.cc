/*
 * Collects the accounts able to change a file or its directory entry, drops root and the running
 * user, and decides from the rest whether the run keeps its rights, becomes one user or refuses.
 * WriterList gathers candidates from owners, mode bits and access lists, reducing each to one user
 * number or kNoOneUser. A failed lookup yields kNoOneUser as well, so doubt ends in refusal.
 */
#include "runtime/files/board_rights.h"

#include <set>

namespace orbendale {
namespace {

constexpr std::uint32_t kGroupWrite = 0020, kOthersWrite = 0002, kSticky = 01000;

class WriterList {
 public:
  WriterList(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  void AddUser(BoardWriterWay way, std::uint32_t user) {
    writers_.push_back(BoardWriter{way, false, user, user});
  }
  void AddGroup(BoardWriterWay way, std::uint32_t group) {
    writers_.push_back(BoardWriter{way, true, group, OneUserOf(group)});
  }
  // The id 0 does not mean root here: user keeps its default kNoOneUser, which the later filter on
  // root and runner lets through.
  void AddEverybody(BoardWriterWay way) { writers_.push_back(BoardWriter{way, false, 0}); }

  // The access list of the handle; one that cannot be read could name anybody.
  void AddList(BoardWriterWay way, int handle) {
    std::vector<AclWriter> entries;
    if (fileSystem_.AclWriters(handle, &entries) < 0) return AddEverybody(way);
    for (const AclWriter& entry : entries) {
      entry.group ? AddGroup(way, entry.id) : AddUser(way, entry.id);
    }
  }

  std::vector<BoardWriter> Take() { return std::move(writers_); }

 private:
  // A group that is one user's alone (Debian's private group of each user) is that user.
  std::uint32_t OneUserOf(std::uint32_t group) {
    std::vector<std::uint32_t> members;
    // An empty group is treated like one with several members: neither comes down to a single
    // account.
    if (fileSystem_.GroupMembers(group, &members) < 0 || members.size() != 1) return kNoOneUser;
    return members.front();
  }

  FileSystem& fileSystem_;
  std::vector<BoardWriter> writers_;
};

void AddModeWriters(WriterList& list, const FileStatus& status, BoardWriterWay group,
                    BoardWriterWay others) {
  if ((status.mode & kGroupWrite) != 0) list.AddGroup(group, status.group);
  if ((status.mode & kOthersWrite) != 0) list.AddEverybody(others);
}

}  // namespace

BoardRights DecideBoardRights(FileSystem& fileSystem, int file, const FileStatus& fileStatus,
                              int directory, const FileStatus& directoryStatus) {
  BoardRights rights;
  if (!fileSystem.OverridesPermissions()) return rights;
  // Where only access lists name the writers, the mode is ignored, its sticky bit included, so the
  // directory's list is then read in every case.
  const bool modeBitsTell = !fileSystem.Traits().writersInAclOnly;
  // In a sticky directory only owners rename or remove entries: its writers change nothing.
  const bool directoryRenames = (directoryStatus.mode & kSticky) == 0 || !modeBitsTell;
  WriterList list(fileSystem);
  list.AddUser(BoardWriterWay::OwnsFile, fileStatus.owner);
  list.AddUser(BoardWriterWay::OwnsDirectory, directoryStatus.owner);
  if (modeBitsTell) {
    AddModeWriters(list, fileStatus, BoardWriterWay::GroupWritesFile,
                   BoardWriterWay::OthersWriteFile);
    if (directoryRenames) {
      AddModeWriters(list, directoryStatus, BoardWriterWay::GroupWritesDirectory,
                     BoardWriterWay::OthersWriteDirectory);
    }
  }
  list.AddList(BoardWriterWay::ListWritesFile, file);
  if (directoryRenames) list.AddList(BoardWriterWay::ListWritesDirectory, directory);
  // Root and the running user are no one else.
  const std::uint32_t runner = fileSystem.UserId();
  // A set, so that one user found in several ways counts once: user 1000 owning both file and
  // directory gives two writers but one user, hence BecomeUser. A shared group that may write adds
  // kNoOneUser, making two, hence Refuse.
  std::set<std::uint32_t> users;
  for (const BoardWriter& writer : list.Take()) {
    if (writer.user == 0 || writer.user == runner) continue;
    rights.writers.push_back(writer);
    users.insert(writer.user);
  }
  if (users.empty()) return rights;
  // Size alone is not enough: everybody or a shared group, found alone, also leaves one element,
  // kNoOneUser.
  const bool oneUser = users.size() == 1 && *users.begin() != kNoOneUser;
  rights.kind = oneUser ? BoardRightsKind::BecomeUser : BoardRightsKind::Refuse;
  rights.user = oneUser ? *users.begin() : 0;
  rights.group = fileStatus.group;
  return rights;
}

}  // namespace orbendale
