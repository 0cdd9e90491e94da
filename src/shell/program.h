// The program: start-up in its fixed order, then the main menu until "0".
#pragma once

#include <functional>
#include <ostream>

namespace grocer {

// The program's state as a fresh process has it: no window open, no field defined, the
// tables empty and no file or date chosen. RunProgram starts with it; tests and fuzzing
// call it before they run a procedure on its own.
void ResetProgramState();
// Runs the program on the installed platform, from a fresh state; returns the exit code
// of a normal end.
int RunProgram();
// Runs the program and turns a run-time error or an early end into its exit code. The
// terminal is restored (restoreTerminal) before the error message is written to err.
int RunProgramGuarded(std::ostream& err, const std::function<void()>& restoreTerminal);

}  // namespace grocer
