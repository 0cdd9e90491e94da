/*
 * Takes flock locks with LOCK_NB, so that no try blocks in the kernel and the waiting is left to
 * WaitForLock. A folder is opened afresh for its lock, which therefore does not depend on the
 * caller's descriptor.
 */
#include "file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace grocer {

LockState LockDescriptor(int fd, int operation, std::chrono::milliseconds patience) {
  return WaitForLock(patience, [fd, operation] {
    for (;;) {
      if (::flock(fd, operation | LOCK_NB) == 0) return LockState::Held;
      if (errno == EWOULDBLOCK) return LockState::Busy;
      if (errno != EINTR) return LockState::Unsupported;  // ENOLCK, EINVAL...
    }
  });
}

FolderLock FolderLock::Acquire(int folderFd, std::chrono::milliseconds patience, int operation) {
  FolderLock lock;
  lock.folder_ = FileDescriptor(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock.folder_.IsOpen()) return lock;
  lock.state_ = LockDescriptor(lock.folder_.Get(), operation, patience);
  // Busy closes the folder, so FolderFd gives -1; Unsupported keeps it open.
  if (lock.state_ == LockState::Busy) lock.Release();
  return lock;
}

}  // namespace grocer
