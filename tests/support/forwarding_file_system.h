// A FileSystem that passes every call on to another one; a test overrides the call it wants
// to fail or change, on top of the real disk, or BeforeCall to act before every call.
#pragma once

#include "host/file_system.h"

namespace orbendale {

// Relays each operation in two steps: BeforeCall() on this object, then the same method of
// target_, with arguments, output pointers and result passed through unchanged. It keeps no state
// but the reference, so the handles it returns are the target's own numbers and work on the target
// directly as well. An override replaces both steps, so the hook does not run for it unless the
// override calls it or the base version. A virtual method added to FileSystem needs a forwarder
// here too, or its calls do not reach the target.
class ForwardingFileSystem : public FileSystem {
 public:
  // Only binds the reference and makes no call through it. DriveFileSystem relies on this: it
  // passes its own member disk, which is constructed after this base class, so using the target
  // here would touch an object that does not exist yet.
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  int Open(const std::string& path, const OpenRequest& request) override {
    // The hook comes first, so what it changes on the disk is already there when the target acts,
    // and an exception it throws keeps the call from the target. A hook that calls a forwarder of
    // this same object enters itself again without end, unless it guards against that.
    BeforeCall();
    return target_.Open(path, request);
  }
  std::int64_t ReadAt(int handle, void* buffer, std::size_t size, std::int64_t offset) override {
    BeforeCall();
    return target_.ReadAt(handle, buffer, size, offset);
  }
  std::int64_t Write(int handle, const void* data, std::size_t size) override {
    BeforeCall();
    return target_.Write(handle, data, size);
  }
  int Truncate(int handle, std::int64_t length) override {
    BeforeCall();
    return target_.Truncate(handle, length);
  }
  int Status(int handle, FileStatus* status) override {
    BeforeCall();
    return target_.Status(handle, status);
  }
  int Sync(int handle) override {
    BeforeCall();
    return target_.Sync(handle);
  }
  // An override that reports a failure here without calling the base version leaves the handle
  // open in the target.
  int Close(int handle) override {
    BeforeCall();
    return target_.Close(handle);
  }
  int ReadLockConflict(int handle, std::int64_t start, std::int64_t length) override {
    BeforeCall();
    return target_.ReadLockConflict(handle, start, length);
  }
  int WorkingDirectory(std::string* path) override {
    BeforeCall();
    return target_.WorkingDirectory(path);
  }
  int ShortWorkingDirectory(std::string* path) override {
    BeforeCall();
    return target_.ShortWorkingDirectory(path);
  }
  int SetModeAndOwner(int handle, std::uint32_t mode, std::uint32_t owner,
                      std::uint32_t group) override {
    BeforeCall();
    return target_.SetModeAndOwner(handle, mode, owner, group);
  }
  int Duplicate(int handle) override {
    BeforeCall();
    return target_.Duplicate(handle);
  }
  int HoldWriteLock(int handle) override {
    BeforeCall();
    return target_.HoldWriteLock(handle);
  }
  // The target does not see overrides made on this object: a changed DriveRoot() alone leaves this
  // call answering with the target's own drives. DriveFileSystem therefore overrides both.
  int OpenDriveRoot(char drive) override {
    BeforeCall();
    return target_.OpenDriveRoot(drive);
  }
  int OpenEntryAt(int directory, const std::string& name, FileStatus* status) override {
    BeforeCall();
    return target_.OpenEntryAt(directory, name, status);
  }
  int ReadLinkAt(int link, std::string* target) override {
    BeforeCall();
    return target_.ReadLinkAt(link, target);
  }
  int StatusAt(int directory, const std::string& name, FileStatus* status) override {
    BeforeCall();
    return target_.StatusAt(directory, name, status);
  }
  int OpenAt(int directory, const std::string& name, const OpenRequest& request) override {
    BeforeCall();
    return target_.OpenAt(directory, name, request);
  }
  int ReadDirectoryAt(int directory, std::vector<std::string>* names) override {
    BeforeCall();
    return target_.ReadDirectoryAt(directory, names);
  }
  int OpenUnnamedAt(int directory, std::uint32_t mode) override {
    BeforeCall();
    return target_.OpenUnnamedAt(directory, mode);
  }
  int LinkHandleAt(int handle, int directory, const std::string& name) override {
    BeforeCall();
    return target_.LinkHandleAt(handle, directory, name);
  }
  int RenameAt(int directory, const std::string& from, const std::string& to) override {
    BeforeCall();
    return target_.RenameAt(directory, from, to);
  }
  int RemoveAt(int directory, const std::string& name) override {
    BeforeCall();
    return target_.RemoveAt(directory, name);
  }
  // Has no result, so an override cannot report a failure from here.
  void SetTemporaryName(int directory, const std::string& name) override {
    BeforeCall();
    target_.SetTemporaryName(directory, name);
  }
  std::uint32_t UserId() override {
    BeforeCall();
    return target_.UserId();
  }
  bool OverridesPermissions() override {
    BeforeCall();
    return target_.OverridesPermissions();
  }
  int AclWriters(int handle, std::vector<AclWriter>* writers) override {
    BeforeCall();
    return target_.AclWriters(handle, writers);
  }
  int GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) override {
    BeforeCall();
    return target_.GroupMembers(group, users);
  }
  std::string AccountName(bool group, std::uint32_t id) override {
    BeforeCall();
    return target_.AccountName(group, id);
  }
  int BecomeUser(std::uint32_t user, std::uint32_t group) override {
    BeforeCall();
    return target_.BecomeUser(user, group);
  }
  std::string DriveRoot(char drive) override {
    BeforeCall();
    return target_.DriveRoot(drive);
  }
  HostTraits Traits() override {
    BeforeCall();
    return target_.Traits();
  }
  int EntryNameAt(int directory, const std::string& name, std::string* entry) override {
    BeforeCall();
    return target_.EntryNameAt(directory, name, entry);
  }

 protected:
  // Runs before every call is passed on; nothing here.
  virtual void BeforeCall() {}

 private:
  // Not owned, so the target must outlive this object. It is private: a derived class that wants
  // to reach the target without running the hook keeps its own way to it, as DriveFileSystem does
  // with disk.
  FileSystem& target_;
};

}  // namespace orbendale
