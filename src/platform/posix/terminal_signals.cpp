#include "terminal_signals.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <unistd.h>

#include <curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "terminal.h"
#include "terminfo.h"

namespace grocer {

namespace {

// The signals whose default action ends the process, but for the crash signals below:
// each ends the program through the next wait, as the break key does, with 128 + its
// number. SIGPIPE and SIGXFSZ are ignored instead (a failed write is a run-time error).
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    signals.push_back(signal);
  return signals;
}

// Faults of the program itself: the terminal is restored, then the signal goes to the
// handler that was there before (a sanitizer's, which reports the fault) or its default.
constexpr std::array<int, 7> CrashSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                             SIGABRT, SIGTRAP, SIGSYS};

// What the signal handlers and the exit paths share. Filled in by the terminal's start
// before any handler is installed; handlers touch only the sig_atomic_t fields, the wake
// pipe and the bytes prepared for a crash.
struct TerminalGlobals {
  volatile std::sig_atomic_t active = 0;  // the terminal is in the program's mode
  volatile std::sig_atomic_t terminateSignal = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t stopRequested = 0;  // SIGTSTP
  volatile std::sig_atomic_t continued = 0;      // SIGCONT
  volatile std::sig_atomic_t wakeFd = -1;        // write end of the pipe that wakes poll
  bool haveTermios = false;
  termios original{};
  // sgr0, cnorm, rmkx and rmcup, for the restore a crash handler can afford.
  std::array<char, 256> crashReset{};
  std::size_t crashResetLength = 0;
  // What each crash signal did before the program's handler, in CrashSignals' order.
  std::array<struct sigaction, CrashSignals.size()> previousCrashActions{};
  bool crashHandlersSet = false;
};

// A signal handler can reach nothing but globals.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): for the handlers
TerminalGlobals globals;

void Wake() {
  const int fd = globals.wakeFd;
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  errno = saved;
}

void OnTermination(int signal) {
  globals.terminateSignal = signal;
  Wake();
}

void OnResize(int /*signal*/) {
  globals.resized = 1;
  Wake();
}

void OnStop(int /*signal*/) {
  globals.stopRequested = 1;
  Wake();
}

void OnContinue(int /*signal*/) {
  globals.continued = 1;
  Wake();
}

// Async-signal-safe: no ncurses, no allocation.
void RestoreAfterCrash() {
  if (!globals.active) return;
  globals.active = 0;
  std::size_t done = 0;
  while (done < globals.crashResetLength) {
    const ssize_t wrote =
        ::write(STDOUT_FILENO, globals.crashReset.data() + done, globals.crashResetLength - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  if (globals.haveTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &globals.original);
}

// The previous handler gets the signal as the kernel gave it, so that a sanitizer
// reports the fault where it happened; it is also the handler from now on, should the
// fault recur. Without one, the default action ends the program once this returns.
void OnCrash(int signal, siginfo_t* info, void* context) {
  RestoreAfterCrash();
  const auto* const slot = std::find(CrashSignals.begin(), CrashSignals.end(), signal);
  if (slot == CrashSignals.end()) return;
  const struct sigaction& previous =
      globals.previousCrashActions[static_cast<std::size_t>(slot - CrashSignals.begin())];
  ::sigaction(signal, &previous, nullptr);
  if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered with the default action once this handler returns
  } else if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal, info, context);
  } else {
    previous.sa_handler(signal);
  }
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait must see the signal
  ::sigaction(signal, &action, nullptr);
}

// On the alternate signal stack where there is one (a sanitizer sets one up), so that a
// stack overflow still restores the terminal and reaches the sanitizer's report.
void SetCrashHandlers() {
  for (std::size_t i = 0; i < CrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(CrashSignals[i], &action, &globals.previousCrashActions[i]);
  }
  globals.crashHandlersSet = true;
}

void ResetCrashHandlers() {
  for (std::size_t i = 0; i < CrashSignals.size(); ++i)
    ::sigaction(CrashSignals[i], &globals.previousCrashActions[i], nullptr);
  globals.crashHandlersSet = false;
}

// Appends a capability without its padding ($<5>), which only tputs understands.
void AppendWithoutPadding(std::string& to, std::string_view capability) {
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability.substr(i, 2) == "$<") {
      const auto close = capability.find('>', i);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    to.push_back(capability[i]);
  }
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void RestoreTerminal() {
  if (!globals.active) return;
  globals.active = 0;
  attrset(A_NORMAL);
  curs_set(1);
  endwin();
  if (globals.haveTermios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &globals.original);
}

void KeepOriginalModes(const termios& modes) {
  globals.original = modes;
  globals.haveTermios = true;
}

void MarkTerminalActive() {
  globals.active = 1;
}

bool IsTerminalActive() {
  return globals.active != 0;
}

void PrepareCrashReset() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
    if (const auto value = Capability(name)) AppendWithoutPadding(bytes, *value);
  bytes += "\r\n";
  globals.crashResetLength = std::min(bytes.size(), globals.crashReset.size());
  std::memcpy(globals.crashReset.data(), bytes.data(), globals.crashResetLength);
}

void InstallSignalHandlers(int wakeFd) {
  globals.wakeFd = wakeFd;
  for (const int signal : EndingSignals())
    SetHandler(signal, OnTermination);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetCrashHandlers();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);  // a save beyond ulimit -f fails with EFBIG instead
}

void RemoveSignalHandlers() {
  for (const int signal : EndingSignals())
    ::signal(signal, SIG_DFL);
  for (const int signal : {SIGWINCH, SIGTSTP, SIGCONT})
    ::signal(signal, SIG_DFL);
  if (globals.crashHandlersSet) ResetCrashHandlers();
  globals.wakeFd = -1;
}

int TerminationSignal() {
  return globals.terminateSignal;
}

bool TakeStopRequest() {
  return TakeFlag(globals.stopRequested);
}

bool TakeContinued() {
  return TakeFlag(globals.continued);
}

bool TakeResized() {
  return TakeFlag(globals.resized);
}

// The stop itself is SIGTSTP's default action on the whole job, which the kernel leaves
// out where nothing could continue the job (no job control), so the program then simply
// carries on.
void StopJob() {
  SetHandler(SIGTSTP, SIG_DFL);
  ::kill(0, SIGTSTP);
  SetHandler(SIGTSTP, OnStop);
  globals.continued = 0;
}

}  // namespace grocer
