// A handle of the file system that closes itself: a directory or file the run holds is
// released on every way out of a function, an exception's too. Move-only; Release() hands
// the handle on to an owner that closes it itself.
#pragma once

#include <utility>

#include "host/file_system.h"

namespace orbendale {

class HeldHandle {
 public:
  HeldHandle() = default;
  // Takes the handle; a negative one (a refusal) holds nothing.
  HeldHandle(FileSystem& fileSystem, int handle)
      : fileSystem_(&fileSystem), handle_(handle < 0 ? -1 : handle) {}
  ~HeldHandle() { Close(); }
  HeldHandle(HeldHandle&& other) noexcept
      : fileSystem_(other.fileSystem_), handle_(std::exchange(other.handle_, -1)) {}
  HeldHandle& operator=(HeldHandle&& other) noexcept {
    if (this != &other) {
      Close();
      fileSystem_ = other.fileSystem_;
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;

  // The handle, -1 when none is held.
  int Get() const { return handle_; }
  explicit operator bool() const { return handle_ >= 0; }
  // No longer closed here; returns the handle.
  int Release() { return std::exchange(handle_, -1); }
  // Closes now; the close's result (0 when nothing was held).
  int Close() {
    int handle = Release();
    return handle >= 0 ? fileSystem_->Close(handle) : 0;
  }

 private:
  FileSystem* fileSystem_ = nullptr;
  int handle_ = -1;
};

}  // namespace orbendale
