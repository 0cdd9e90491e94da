// The test hooks of the save code, in one place that a test resets: a fault injected at
// any step of a save, and how long a save waits for another copy.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace grocer {

// The steps of a save. Rename puts the new contents in place: over the file, or as the
// journal of a rewrite in place; the rewrite then makes room for what goes beyond the old
// end, rewrites the file and removes the journal. Backup keeps the file replaced as its
// backup, just before Rename; a fault there leaves no backup, and the save goes on.
enum class SaveStep {
  Create,
  Write,
  Flush,
  Close,
  Rename,
  MakeRoom,
  Rewrite,
  RemoveJournal,
  Backup
};
// Called before each step; a non-zero result is taken as the OS error of that step.
using SaveFaultHook = std::function<int(SaveStep step, const std::string& name)>;

struct SaveHooks {
  SaveFaultHook fault;  // empty in the program
  // How long a read or a save waits for another copy's lock.
  std::chrono::milliseconds lockPatience{5000};
};

void SetSaveFaultHook(SaveFaultHook hook);
void SetSaveLockPatience(std::chrono::milliseconds patience);
// The hooks as the program has them, and the journal and backup notices of the run
// forgotten.
void ResetSaveHooks();
const SaveHooks& CurrentSaveHooks();
// The injected OS error for the step, or 0.
int InjectedFault(SaveStep step, const std::string& name);

}  // namespace grocer
