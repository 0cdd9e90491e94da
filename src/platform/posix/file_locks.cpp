#include "file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform.h"

namespace grocer {

namespace {
constexpr int PollMs = 10;
}

LockState LockDescriptor(int fd, int operation, std::chrono::milliseconds patience) {
  for (int waited = 0;; waited += PollMs) {
    if (::flock(fd, operation | LOCK_NB) == 0) return LockState::Held;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LockState::Unsupported;  // ENOLCK, EINVAL...
    if (waited >= patience.count()) return LockState::Busy;
    PauseForOtherCopy(PollMs);
  }
}

FolderLock FolderLock::Acquire(int folderFd, std::chrono::milliseconds patience, int operation) {
  FolderLock lock;
  lock.folder_ = FileDescriptor(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock.folder_.IsOpen()) return lock;
  lock.state_ = LockDescriptor(lock.folder_.Get(), operation, patience);
  if (lock.state_ == LockState::Busy) lock.Release();
  return lock;
}

}  // namespace grocer
