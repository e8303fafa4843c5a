// The walk of a DOS name on the host by handles: every file the run opens is found so. From
// the drive's root, each part is looked for in the directory held open (spelled as in the
// name, else the first entry in byte order whose DOS form it is; in a shared directory only
// trusted entries so), opened itself relative to that directory without following a link,
// and decided on that handle's own status. A symbolic link is read from its handle and its
// target's parts put in front of the parts still to walk (host names, no DOS forms; absolute
// from "/", relative from the directory holding the link; at most kMaxWalkLinks links, then
// ELOOP). A link is followed
// only when its owner is root, the running user, or the owner of the directory it leads into:
// for a link to a directory, that directory; for a link to a file or to a name not there
// yet, the directory holding that name. No link then takes the run past what its owner could
// reach already. The walk ends holding the last directory, with the entry's host name and
// what the walk saw of it; the file is then opened relative to that directory (OpenWalked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file_system.h"
#include "runtime/files/board_rights.h"
#include "runtime/files/dos_name.h"
#include "runtime/files/held_handle.h"
#include "runtime/files/host_errors.h"

namespace orbendale {

constexpr int kMaxWalkLinks = 40;

// Why a walk or an open of what it found was refused (PathFileAccessError), for the check's
// advice.
enum class WalkRefusal {
  None,
  // A link whose owner is neither root, the running user nor the owner of where it leads.
  UnsafeLink,
  // Another's link in a shared directory (sticky, writable by others).
  SharedDirectoryLink,
  // A file written in place (several names, a device, a FIFO, a socket) in a directory of
  // another user, and not that user's own.
  InPlaceOwner,
  // The file opened is not the entry the walk found: it was changed meanwhile.
  Mismatch,
  // A run with root's rights in a board whose DORVEX.CFG several accounts, a group or
  // everybody can change (runtime/files/board_rights.h).
  SharedInstructions,
  // A run with root's rights in a board of one other account that it could not become.
  NoUserChange,
};

struct WalkRefusalDetail {
  WalkRefusal reason = WalkRefusal::None;
  std::string hostPath;            // the link, or the file refused
  std::uint32_t owner = 0;         // its owner
  std::uint32_t reachedOwner = 0;  // the owner of the directory or file it leads to
  bool reachesDirectory = false;   // a link that leads to a directory (else to a file's place)
  BoardRights board;               // SharedInstructions, NoUserChange: who can change what
};

struct WalkedEntry {
  std::string fullName;        // the normalised DOS name, "C:\BBS\CALLS.BBS"
  HeldHandle directory;        // the directory that holds the entry, held open
  std::string directoryPath;   // its host path as walked, links taken, ending in "/"
  FileStatus directoryStatus;  // what the walk saw of that directory
  std::string name;            // the entry's host name there ("Calls.bbs"); "." for the directory
  bool exists = false;         // else name is the entry to create
  FileStatus status;           // what the walk saw of the entry; a link only as WalkHostPath says
  // The host refused to tell whether the entry is there (its status, or the listing of its
  // directory, failed for a reason other than its absence): nothing may be opened or
  // created under the name, which may reach an entry of another spelling.
  int statusError = 0;

  std::string hostPath;  // the entry's host path ("/bbs/Calls.bbs"; a directory's own, "/bbs")

  const std::string& HostPath() const { return hostPath; }
};

// The host path of a directory one part up ("/bbs/Sub/" is "/bbs/"): the text only, for
// messages; the walk itself goes up by the entry "..".
std::string ParentPath(const std::string& path);

// Where a walk stopped short of the name's last part, for the check's advice: the first
// directory of the path that is missing or no directory, as the count of the name's parts
// that reach it (0: none) and its host path ("/srv/NOPE").
struct WalkStop {
  std::size_t parts = 0;
  std::string hostPath;
};

// Walks the normalised name. Raises DeviceUnavailable for a drive without a root,
// PathNotFound when a directory of the path is missing, PathFileAccessError for a link the
// rule refuses (refusal, when given, says why), and the host's refusal (ELOOP past
// kMaxWalkLinks links; EACCES, ...) as the step's. stop, when given, says which directory
// of the path was missing or no directory.
WalkedEntry WalkDosPath(FileSystem& fileSystem, const DosPath& path, HostStep step,
                        WalkRefusalDetail* refusal = nullptr, WalkStop* stop = nullptr);

// Walks a host path as a command line gives it ("CALLS.BBS", "/srv/bbs/CALLS.BBS"; on a host
// with drives "C:/BBS/CALLS.BBS"): by host names, as a link's target is walked, from the
// host's root or the drive's for an absolute path, else from the working directory; every
// link on the way under the link rule. With followLast false a link at the last part is the
// entry found (its status a link's): a file written there replaces the link, never what it
// leads to. Raises as WalkDosPath does; fullName stays empty.
WalkedEntry WalkHostPath(FileSystem& fileSystem, const std::string& hostPath, HostStep step,
                         bool followLast, WalkRefusalDetail* refusal = nullptr);

// Opens the entry the walk found, relative to its directory (a link never followed, never
// waiting: nonBlocking is set whatever the request says), and confirms that the file opened
// is that entry (same device and inode; an entry the walk found missing is created by this
// open, exclusive). Returns 0 with file holding it and opened its status, or the host's
// refusal (-errno). A file that is not the entry raises PathFileAccessError (Mismatch).
int OpenWalked(FileSystem& fileSystem, const WalkedEntry& entry, OpenRequest request,
               HeldHandle* file, FileStatus* opened, WalkRefusalDetail* refusal = nullptr);

// Whether the run may write the opened file in place, in the directory the walk found it in
// (runtime/files/walk_rules.h).
bool MayWriteInPlace(const WalkedEntry& entry, const FileStatus& opened, std::uint32_t user);

}  // namespace orbendale
