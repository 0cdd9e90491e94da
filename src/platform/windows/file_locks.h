// The locks two copies of the program take so that their saves of one file never
// interleave: the file's own, a byte far beyond any end of it (no read or write ever
// meets it) locked on a handle open for writing; and for a file not there yet, the
// folder's, a hidden file held open without sharing and removed when it closes. A copy
// that was killed holds nothing and leaves nothing.
#pragma once

#include <chrono>
#include <string>

#include "lock_wait.h"
#include "win32.h"

namespace grocer {

// The file's lock on file, waited for as WaitForLock waits.
LockState LockOpenFile(HANDLE file, std::chrono::milliseconds patience);

class FolderLock {
 public:
  static constexpr std::wstring_view FileName = L".grocer.lock";

  // Waits as WaitForLock waits; no lock file can be made there (a folder one may not
  // write): Unsupported, and the save goes on without it.
  static FolderLock Acquire(const std::wstring& folder, std::chrono::milliseconds patience);

  LockState Status() const { return state_; }
  bool IsHeld() const { return state_ == LockState::Held; }
  void Release() { file_.Close(); }

 private:
  Handle file_;
  LockState state_ = LockState::Unsupported;
};

}  // namespace grocer
