// A host with drives of its own on the in-memory disk: drives C: and D: are its directories
// /c/ and /d/, as Windows' drives are roots of their own.
#pragma once

#include <cerrno>
#include <string>

#include "support/forwarding_file_system.h"
#include "support/virtual_file_system.h"

namespace orbendale {

class DriveFileSystem : public ForwardingFileSystem {
 public:
  DriveFileSystem() : ForwardingFileSystem(disk) {}
  std::string DriveRoot(char drive) override {
    return drive == 'C' || drive == 'D' ? std::string{'/', static_cast<char>(drive + 32), '/'}
                                        : std::string();
  }
  int OpenDriveRoot(char drive) override {
    std::string root = DriveRoot(drive);
    return root.empty() ? -ENODEV : disk.OpenDirectory(root);
  }
  VirtualFileSystem disk;
};

}  // namespace orbendale
