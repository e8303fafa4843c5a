/*
 * Maps a requested access, and whether the file is created new, to the flags of a Windows open.
 */
#include "host/win32/open_modes.h"

namespace orbendale {

DWORD DesiredAccess(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return GENERIC_READ;
    case FileAccess::Write:
      return GENERIC_WRITE;
    case FileAccess::ReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

DWORD ShareMode(const OpenRequest& request) {
  if (request.access == FileAccess::Read) {
    return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  // Both create and exclusive are needed for delete sharing, which is what permits the rename.
  return request.create && request.exclusive ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                             : FILE_SHARE_READ;
}

}  // namespace orbendale
