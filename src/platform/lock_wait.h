// The wait for a lock that another copy of the program holds, the same on every system:
// tried every 10 ms for up to the patience, the pauses the platform's
// (PauseForOtherCopy), so that nothing but the end of the program ends the wait early.
#pragma once

#include <chrono>
#include <functional>

namespace grocer {

enum class LockState {
  Held,
  Unsupported,  // the file system has no locks: the copies go on without them
  Busy,         // another copy held it for all of the patience
};

// attempt tries once: Held, Unsupported, or Busy while another copy holds the lock.
LockState WaitForLock(std::chrono::milliseconds patience,
                      const std::function<LockState()>& attempt);

}  // namespace grocer
