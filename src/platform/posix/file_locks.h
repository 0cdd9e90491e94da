// The locks two copies of the program take so that they never interleave: a folder's
// lock for the whole of a save into it, and a file's lock (flock on the file itself, so
// every hard link shares it): shared while a copy reads it, exclusive while one rewrites
// it in place. flock belongs to the open file: a killed copy holds nothing.
#pragma once

#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "file_descriptor.h"
#include "lock_wait.h"

namespace grocer {

// Who holds a lock of the file or folder with that status, in words ("a process of user
// nobody (4242)", "another copy of the program, of user nobody"), where the system tells
// it; "" where it does not.
std::string DescribeLockHolder(const struct stat& locked);

// flock(operation) on fd, waited for as WaitForLock waits.
LockState LockDescriptor(int fd, int operation, std::chrono::milliseconds patience);

// The lock of a folder, on the folder opened again from folderFd: exclusive for a save
// into it; shared for a moment by a reader on its way to the file's lock, so that a
// stream of readers cannot keep a rewrite waiting.
class FolderLock {
 public:
  static FolderLock Acquire(int folderFd, std::chrono::milliseconds patience,
                            int operation = LOCK_EX);

  LockState Status() const { return state_; }
  bool IsHeld() const { return state_ == LockState::Held; }
  // The folder open for reading (for its fsync), or -1.
  int FolderFd() const { return folder_.Get(); }
  void Release() { folder_.Close(); }

 private:
  FileDescriptor folder_;
  LockState state_ = LockState::Unsupported;
};

}  // namespace grocer
