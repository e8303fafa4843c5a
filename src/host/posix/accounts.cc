#include "host/posix/accounts.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace orbendale {
namespace {

// The capability sets of the process, effective and permitted, each of 64 bits.
struct CapabilitySets {
  std::uint64_t effective = 0;
  std::uint64_t permitted = 0;
};

bool ReadCapabilities(CapabilitySets* sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  sets->effective = data[0].effective | (std::uint64_t{data[1].effective} << 32);
  sets->permitted = data[0].permitted | (std::uint64_t{data[1].permitted} << 32);
  return true;
}

constexpr std::uint64_t Bit(int capability) { return std::uint64_t{1} << capability; }

// The access ACL as the kernel stores it in its extended attribute: a version, then entries
// of tag, permissions and id, little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUser = 0x02, kAclGroup = 0x08, kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The attribute of a handle; an O_PATH handle is reached through its own entry in /proc,
// which names the handle, never a path.
ssize_t HandleAttribute(int handle, const char* name, void* value, std::size_t size) {
  ssize_t length = ::fgetxattr(handle, name, value, size);
  if (length >= 0 || errno != EBADF) return length;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
  return ::getxattr(self, name, value, size);
}

bool LookUpUser(std::uint32_t user, passwd* entry, std::string* storage) {
  storage->resize(16384);
  passwd* found = nullptr;
  return ::getpwuid_r(user, entry, storage->data(), storage->size(), &found) == 0 &&
         found != nullptr;
}

}  // namespace

bool PosixOverridesPermissions() {
  if (::geteuid() == 0) return true;
  CapabilitySets sets;
  const std::uint64_t overriding =
      Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH) | Bit(CAP_FOWNER);
  return ReadCapabilities(&sets) && (sets.effective & overriding) != 0;
}

int PosixAclWriters(int handle, std::vector<AclWriter>* writers) {
  writers->clear();
  unsigned char acl[4 + 8 * 1024];
  ssize_t length = HandleAttribute(handle, "system.posix_acl_access", acl, sizeof acl);
  if (length < 0) {
    // No access list, or a file system that keeps none: the mode bits tell it all.
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : -errno;
  }
  if (length < 4 || (length - 4) % 8 != 0 || LittleEndian(acl, 4) != kAclVersion) return -EIO;
  std::uint16_t mask = kAclWrite;
  std::vector<AclWriter> named;
  for (ssize_t at = 4; at < length; at += 8) {
    const auto tag = static_cast<std::uint16_t>(LittleEndian(acl + at, 2));
    const auto permissions = static_cast<std::uint16_t>(LittleEndian(acl + at + 2, 2));
    const std::uint32_t id = LittleEndian(acl + at + 4, 4);
    if (tag == kAclMask) mask = permissions;
    if ((tag == kAclUser || tag == kAclGroup) && (permissions & kAclWrite) != 0) {
      named.push_back(AclWriter{tag == kAclGroup, id});
    }
  }
  if ((mask & kAclWrite) != 0) *writers = std::move(named);
  return 0;
}

int PosixGroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users) {
  users->clear();
  std::string storage(16384, '\0');
  struct group entry;
  struct group* found = nullptr;
  int rc = 0;
  while ((rc = ::getgrgid_r(group, &entry, storage.data(), storage.size(), &found)) == ERANGE &&
         storage.size() < (std::size_t{1} << 24)) {
    storage.resize(storage.size() * 4);
  }
  if (rc != 0) return -rc;
  for (char** member = found != nullptr ? entry.gr_mem : nullptr; member && *member; ++member) {
    passwd user;
    passwd* match = nullptr;
    std::string userStorage(16384, '\0');
    const bool known =
        ::getpwnam_r(*member, &user, userStorage.data(), userStorage.size(), &match) == 0 &&
        match != nullptr;
    // A member without a user entry is still somebody the run cannot act as.
    users->push_back(known ? user.pw_uid : UINT32_MAX);
  }
  ::setpwent();
  while (passwd* user = ::getpwent()) {
    if (user->pw_gid == group) users->push_back(user->pw_uid);
  }
  ::endpwent();
  std::sort(users->begin(), users->end());
  users->erase(std::unique(users->begin(), users->end()), users->end());
  return 0;
}

std::string PosixAccountName(bool group, std::uint32_t id) {
  std::string storage(16384, '\0');
  if (group) {
    struct group entry;
    struct group* found = nullptr;
    return ::getgrgid_r(id, &entry, storage.data(), storage.size(), &found) == 0 && found
               ? std::string(entry.gr_name)
               : std::string();
  }
  passwd entry;
  return LookUpUser(id, &entry, &storage) ? std::string(entry.pw_name) : std::string();
}

int PosixBecomeUser(std::uint32_t user, std::uint32_t group) {
  passwd entry;
  std::string storage;
  std::vector<gid_t> groups;
  if (LookUpUser(user, &entry, &storage)) {
    group = entry.pw_gid;
    int count = 64;
    groups.resize(count);
    while (::getgrouplist(entry.pw_name, group, groups.data(), &count) < 0) groups.resize(count);
    groups.resize(count);
  }
  // A user without an entry has no groups beyond the one given.
  if (::setgroups(groups.size(), groups.empty() ? nullptr : groups.data()) != 0 ||
      ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0) {
    return -errno;
  }
  // Root's rights must be gone for good: no user 0 to go back to, no capability left.
  uid_t real = 0, effective = 0, saved = 0;
  gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
  CapabilitySets sets;
  if (::getresuid(&real, &effective, &saved) != 0 || real != user || effective != user ||
      saved != user || ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 ||
      realGroup != group || effectiveGroup != group || savedGroup != group ||
      !ReadCapabilities(&sets) || sets.effective != 0 || sets.permitted != 0) {
    return -EPERM;
  }
  if (user != 0 && ::setresuid(0, 0, 0) == 0) return -EPERM;
  return 0;
}

}  // namespace orbendale
