// The POSIX terminal's signals, and the restore of the terminal that every way out of the
// program shares. The handlers only record what came and wake the wait through the wake
// pipe; the wait acts on it. A crash restores the terminal itself, with what an
// async-signal-safe handler can do, then hands the signal to the handler that was there
// before.
#pragma once

#include <termios.h>

namespace grocer {

// The modes the terminal had before the program's, for every restore.
void KeepOriginalModes(const termios& modes);
// The terminal is in the program's modes (again): RestoreTerminal has something to undo.
void MarkTerminalActive();
bool IsTerminalActive();
// What a crash writes to restore the terminal (sgr0, cnorm, rmkx, rmcup), prepared while
// terminfo may still be asked.
void PrepareCrashReset();

// Handles every signal that ends the program (through the next wait, with 128 + its
// number), a resize, a stop and a continue, and the crash signals; SIGPIPE and SIGXFSZ
// are ignored (a failed write is a run-time error). The handlers write to wakeFd to wake
// the wait.
void InstallSignalHandlers(int wakeFd);
// Every signal as it was before InstallSignalHandlers.
void RemoveSignalHandlers();

// What the handlers recorded: a signal that ends the program (0 for none; it stays), and
// a stop, a continue and a resize, each taken once.
int TerminationSignal();
bool TakeStopRequest();
bool TakeContinued();
bool TakeResized();
// Stops the job as SIGTSTP's default action does, the terminal already restored; returns
// once the job goes on. A continue on the way back is not told again.
void StopJob();

}  // namespace grocer
