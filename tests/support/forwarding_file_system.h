// A FileSystem that passes every call on to another one; a test overrides the call it wants
// to fail or change, on top of the real disk.
#pragma once

#include "host/file_system.h"

namespace orbendale {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  int Open(const std::string& path, const OpenRequest& request) override {
    return target_.Open(path, request);
  }
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    return target_.ReadAt(handle, buffer, size, offset);
  }
  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    return target_.Write(handle, data, size);
  }
  int Truncate(int handle, std::int64_t length) override {
    return target_.Truncate(handle, length);
  }
  int Status(int handle, FileStatus* status) override { return target_.Status(handle, status); }
  int Sync(int handle) override { return target_.Sync(handle); }
  int Close(int handle) override { return target_.Close(handle); }
  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override {
    return target_.ReadLockConflict(handle, start, length);
  }
  int PathStatus(const std::string& path, bool followLinks, FileStatus* status) override {
    return target_.PathStatus(path, followLinks, status);
  }
  int ReadDirectory(const std::string& path, std::vector<std::string>* names) override {
    return target_.ReadDirectory(path, names);
  }
  int ReadLink(const std::string& path, std::string* target) override {
    return target_.ReadLink(path, target);
  }
  int WorkingDirectory(std::string* path) override { return target_.WorkingDirectory(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  int Remove(const std::string& path) override { return target_.Remove(path); }
  int SyncDirectory(const std::string& path) override { return target_.SyncDirectory(path); }
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override {
    return target_.SetModeAndOwner(handle, mode, owner, group);
  }
  int OpenUnnamed(const std::string& directory, std::uint32_t mode) override {
    return target_.OpenUnnamed(directory, mode);
  }
  int LinkHandle(int handle, const std::string& path) override {
    return target_.LinkHandle(handle, path);
  }
  int HandlePath(int handle, std::string* path) override {
    return target_.HandlePath(handle, path);
  }
  int HoldWriteLock(int handle) override { return target_.HoldWriteLock(handle); }
  void SetTemporaryName(const std::string& path) override { target_.SetTemporaryName(path); }
  std::uint32_t UserId() override { return target_.UserId(); }
  std::string DriveRoot(char drive) override { return target_.DriveRoot(drive); }
  HostTraits Traits() override { return target_.Traits(); }
  int EntryName(const std::string& directory, const std::string& name,
                std::string* entry) override {
    return target_.EntryName(directory, name, entry);
  }

 private:
  FileSystem& target_;
};

}  // namespace orbendale
