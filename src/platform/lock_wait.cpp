/*
 * Repeats the attempt until it stops answering Busy or the counted pauses use up the patience.
 */
#include "lock_wait.h"

#include "platform.h"

namespace grocer {

namespace {
constexpr int PollMs = 10;
}

LockState WaitForLock(std::chrono::milliseconds patience,
                      const std::function<LockState()>& attempt) {
  for (int waited = 0;; waited += PollMs) {
    const LockState state = attempt();
    if (state != LockState::Busy) return state;
    // Checked after the attempt: patience 0 still tries once, 25 tries four times.
    if (waited >= patience.count()) return LockState::Busy;
    PauseForOtherCopy(PollMs);
  }
}

}  // namespace grocer
