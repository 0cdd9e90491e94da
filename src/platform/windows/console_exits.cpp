#include "console_exits.h"

#include <atomic>

#include "terminal.h"

namespace grocer {

namespace {

// How long the console's closing waits for the program to finish what it is doing (a
// save) and give the console back; the system ends the program after about 5 s.
constexpr DWORD CloseWaitMs = 4000;

// What the control handler, the crash filter and the exit paths share. Filled in before
// any of them is installed.
struct ConsoleGlobals {
  std::atomic<bool> active{false};  // the program's screen buffer is the console's
  UserConsole user;
  std::atomic<int> endCode{0};
  // The crash filter that was there before the program's, which goes on with the fault.
  LPTOP_LEVEL_EXCEPTION_FILTER previousCrashFilter = nullptr;
};

// The control handler's thread and the crash filter can reach nothing but globals.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): for the handlers
ConsoleGlobals globals;

void RequestEnd(int exitCode) {
  int none = 0;
  globals.endCode.compare_exchange_strong(none, exitCode);
  ::SetEvent(globals.user.endRequested);
}

// Runs on a thread of its own. Ctrl-C comes as a key while the program reads keys, but
// another program can still send it. The console's closing ends the program once this
// returns: it waits for the program to give the console back first.
BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestEnd(BreakExitCode);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestEnd(ClosedExitCode);
      ::WaitForSingleObject(globals.user.restored, CloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

// A fault of the program itself: the console is given back, then the filter that was
// there before (a debugger's, a crash reporter's) has the fault as it would have had it
// without the program's screen; without one the system goes on with it.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* fault) {
  RestoreTerminal();
  if (globals.previousCrashFilter != nullptr) return globals.previousCrashFilter(fault);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void RestoreTerminal() {
  if (!globals.active.exchange(false)) return;
  ::SetConsoleActiveScreenBuffer(globals.user.screen);
  ::SetConsoleMode(globals.user.input, globals.user.inputMode);
  ::SetEvent(globals.user.restored);
}

void InstallConsoleHandlers(const UserConsole& console) {
  globals.user = console;
  globals.endCode = 0;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = ::SetUnhandledExceptionFilter(OnCrash);
  if (previous != OnCrash) globals.previousCrashFilter = previous;  // installed once
}

void RemoveConsoleHandlers() {
  ::SetConsoleCtrlHandler(OnControl, FALSE);
}

void MarkConsoleActive() {
  globals.active = true;
}

bool IsConsoleActive() {
  return globals.active;
}

int RequestedExitCode() {
  return globals.endCode.load();
}

}  // namespace grocer
