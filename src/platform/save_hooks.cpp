/*
 * Keeps one process-wide set of save hooks, which the setters change in place and the save steps
 * consult.
 */
#include "save_hooks.h"

#include <utility>

#include "file_notices.h"

namespace grocer {

namespace {

SaveHooks& Hooks() {
  static SaveHooks hooks;
  return hooks;
}

}  // namespace

void SetSaveFaultHook(SaveFaultHook hook) {
  Hooks().fault = std::move(hook);
}

void SetSaveLockPatience(std::chrono::milliseconds patience) {
  Hooks().lockPatience = patience;
}

void ResetSaveHooks() {
  Hooks() = SaveHooks{};
  ForgetFileNotices();
}

const SaveHooks& CurrentSaveHooks() {
  return Hooks();
}

int InjectedFault(SaveStep step, const std::string& name) {
  // Calling an empty std::function would throw, so without a hook the answer is 0, no fault.
  return Hooks().fault ? Hooks().fault(step, name) : 0;
}

}  // namespace grocer
