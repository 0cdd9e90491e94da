// The lock two copies of the program take so that their saves into one folder never
// interleave: a hidden file in the folder, held open without sharing for the whole of a
// save and removed when it closes, so that a copy that was killed holds nothing and
// leaves nothing.
#pragma once

#include <chrono>
#include <string>

#include "lock_wait.h"
#include "win32.h"

namespace grocer {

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
