#include "temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "atomic_save.h"

namespace grocer {

namespace {

constexpr int OwnTemporaryFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool IsOwnLeftover(int folder, const std::string& temporary) {
  struct stat info {};
  return ::fstatat(folder, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

// The fixed name lets the leftover of a killed save be known for what it is and removed,
// and nothing else; without the lock another copy may be writing that name.
int OpenOwnTemporary(int folder, const std::string& base, bool lockHeld, std::string& name) {
  if (lockHeld) {
    name = TemporaryName(base, ::geteuid());
    int fd = ::openat(folder, name.c_str(), OwnTemporaryFlags, 0600);
    if (fd < 0 && errno == EEXIST && IsOwnLeftover(folder, name) &&
        ::unlinkat(folder, name.c_str(), 0) == 0)
      fd = ::openat(folder, name.c_str(), OwnTemporaryFlags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  for (int attempt = 0;; ++attempt) {
    name = "." + base + RandomTemporarySuffix(::geteuid());
    const int fd = ::openat(folder, name.c_str(), OwnTemporaryFlags, 0600);
    if (fd >= 0 || errno != EEXIST || attempt == 9) return fd;
  }
}

void RemoveOwnLeftover(int folder, const std::string& base) {
  const std::string name = TemporaryName(base, ::geteuid());
  if (IsOwnLeftover(folder, name)) ::unlinkat(folder, name.c_str(), 0);
}

bool KeepOwnerAndGroup(int fd, const struct stat& old) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (info.st_uid == old.st_uid && info.st_gid == old.st_gid) return true;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  return ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

}  // namespace grocer
