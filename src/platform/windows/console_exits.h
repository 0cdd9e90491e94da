// The ways out of the Windows console program, and the console given back on each: the
// control handler (Ctrl-C or Ctrl-Break sent by another program, the console closing)
// asks the program to end, the crash filter gives the console back before the system
// reports the fault, and RestoreTerminal shows the user's own screen buffer again with
// the input's modes as they were.
#pragma once

#include "win32.h"

namespace grocer {

// Exit codes of the program's ends from outside, as on POSIX: the break key (Ctrl-C,
// Ctrl-Break) 128 + 2, the console closing (its window, a log-off, a shutdown) 128 + 1.
inline constexpr int BreakExitCode = 130;
inline constexpr int ClosedExitCode = 129;

// What the handlers and the restore need: the input and its modes before the program's,
// the screen buffer the console showed, the event the handler sets to ask for the end,
// and the one set once the console is given back.
struct UserConsole {
  HANDLE input = nullptr;
  DWORD inputMode = 0;
  HANDLE screen = nullptr;
  HANDLE endRequested = nullptr;
  HANDLE restored = nullptr;
};

// Installs the control handler and the crash filter for the console as the user had it.
void InstallConsoleHandlers(const UserConsole& console);
void RemoveConsoleHandlers();
// The program's screen buffer is the console's from now on: RestoreTerminal has
// something to undo.
void MarkConsoleActive();
bool IsConsoleActive();
// The exit code the control handler asked for (0 for none).
int RequestedExitCode();

}  // namespace grocer
