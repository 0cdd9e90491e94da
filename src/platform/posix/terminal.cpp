#include "terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>  // setupterm, before the screen is started

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "colors.h"
#include "cp437.h"
#include "errors.h"
#include "file_descriptor.h"
#include "key_decoder.h"
#include "keys.h"
#include "printer.h"

namespace grocer {

namespace {

constexpr int Rows = static_cast<int>(std::tuple_size_v<CellGrid>);
constexpr int Cols = static_cast<int>(std::tuple_size_v<CellGrid::value_type>);
using Clock = std::chrono::steady_clock;
constexpr std::size_t FreeMemory = std::size_t{640} * 1024;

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

// What the signal handlers and the exit paths share. Filled in by Start before any
// handler is installed; handlers touch only the sig_atomic_t fields, the wake pipe and
// the bytes prepared for a crash.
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
};

// Global: a signal handler can reach nothing else.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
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

[[noreturn]] void OnTerminate() {
  RestoreTerminal();
  if (const auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "terminated: %s\n", error.what());
    } catch (...) {
      std::fputs("terminated by an unknown exception\n", stderr);
    }
  }
  std::abort();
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
}

void ResetCrashHandlers() {
  for (std::size_t i = 0; i < CrashSignals.size(); ++i)
    ::sigaction(CrashSignals[i], &globals.previousCrashActions[i], nullptr);
}

// A terminfo string capability, or nothing when the terminal lacks it.
std::optional<std::string> Capability(const char* name) {
  const char* value = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's "not a string" is the address -1
  const auto* const notAString = reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1));
  if (value == nullptr || value == notAString) return std::nullopt;
  return std::string(value);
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

void PrepareCrashReset() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
    if (const auto value = Capability(name)) AppendWithoutPadding(bytes, *value);
  bytes += "\r\n";
  globals.crashResetLength = std::min(bytes.size(), globals.crashReset.size());
  std::memcpy(globals.crashReset.data(), bytes.data(), globals.crashResetLength);
}

struct KeyCapability {
  const char* name;
  std::uint8_t scanCode;
};

constexpr std::array<KeyCapability, 20> KeyCapabilities = {{
    {"kf1", ScanF1},   {"kf2", ScanF2},     {"kf3", ScanF3},     {"kf4", ScanF4},
    {"kf5", ScanF5},   {"kf6", ScanF6},     {"kf7", ScanF7},     {"kf8", ScanF8},
    {"kf9", ScanF9},   {"kf10", ScanF10},   {"khome", ScanHome}, {"kend", ScanEnd},
    {"kpp", ScanPgUp}, {"knp", ScanPgDn},   {"kich1", ScanIns},  {"kdch1", ScanDel},
    {"kcuu1", ScanUp}, {"kcud1", ScanDown}, {"kcub1", ScanLeft}, {"kcuf1", ScanRight},
}};

// Curses colour numbers of the CGA colours 0-7.
constexpr std::array<short, 8> CursesColorOfCga = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// Without colours the roles stand out by the attributes the terminal has: a background
// (the highlight bars) as reverse video, a bright colour as bold, yellow on black (the
// field being edited) underlined, and blinking text (ERROR, ENTER) in reverse video too
// where the terminal cannot blink.
attr_t MonochromeLook(std::uint8_t attr, attr_t supported) {
  const int foreground = attr & 0x0f;
  const int background = (attr >> 4) & 0x07;
  attr_t look = A_NORMAL;
  if (background != Black) look |= A_REVERSE;
  if ((foreground & 0x08) != 0) look |= A_BOLD;
  if ((foreground & 0x07) == Brown && background == Black)
    look |= (supported & A_UNDERLINE) != 0 ? A_UNDERLINE : A_REVERSE;
  if ((attr & 0x80) != 0) {
    look |= A_BLINK;
    if ((supported & A_BLINK) == 0) look |= A_REVERSE;
  }
  return look;
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// The terminal type to draw with: $TERM, or a fallback when its description is not
// installed. A program that cannot move the cursor cannot show a screen, so a type
// without cursor addressing (dumb) is refused before anything is drawn.
std::string ChooseTerminalType() {
  const char* term = std::getenv("TERM");
  std::vector<std::string> candidates;
  if (term != nullptr && *term != '\0') candidates.emplace_back(term);
  candidates.insert(candidates.end(), {"xterm", "vt100"});
  for (const auto& name : candidates) {
    int status = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) continue;
    const bool addressable = Capability("cup").has_value();
    del_curterm(cur_term);
    if (!addressable)
      throw UnusableTerminal("the terminal type " + name + " has no cursor addressing");
    return name;
  }
  throw UnusableTerminal("no terminal description could be loaded");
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

struct TerminalPlatform::State {
  enum class Woke { Input, Signal, Timeout };
  struct Look {
    attr_t attrs;
    short pair;
  };

  State() = default;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void Open();
  void SetProgramModes();
  void InstallHandlers();
  void AddTerminfoKeys();

  // Everything a blocking wait does first: act on signals, sit out a terminal that is
  // too small or a suspension, bring the screen up to date. Returns how long it sat out.
  Clock::duration Prepare(const Console& console);
  Clock::duration HandleSignals();
  // Gives the terminal back and stops the job (Ctrl-Z, SIGTSTP); returns once the job
  // goes on, with the program's modes back and the whole screen to be drawn again.
  Clock::duration Suspend();
  void Resume();
  Clock::duration WaitUntilFits();
  void ShowTooSmall();
  void Resized();
  bool Fits() const { return LINES >= Rows && COLS >= Cols; }

  // Waits up to timeoutMs (-1: no limit) for input or a signal and decodes what came.
  // Returns how long a suspension typed meanwhile lasted.
  Clock::duration Pump(int timeoutMs);
  // Takes the break key and the suspend key out of decoded keys: the break key ends the
  // program; returns whether the suspend key was among them.
  bool TakeControlKeys(std::string& decoded);
  Woke Wait(int timeoutMs) const;
  std::string ReadInput();

  void Render(const Console& console);
  void DrawCell(int row, int col, Cell cell);
  Look LookOf(std::uint8_t attr);
  short PairFor(short foreground, short background);

  SCREEN* screen = nullptr;
  FileDescriptor wakeRead;
  FileDescriptor wakeWrite;
  bool utf8 = true;
  KeyDecoder decoder;
  std::chrono::milliseconds escapeDelay{EscapeDelayFromEnvironment(nullptr)};
  std::string keys;                  // decoded keys not yet handed out
  Clock::time_point escapeDeadline;  // when what the decoder holds back is decided

  bool colors = false;
  attr_t monochromeAttrs = A_NORMAL;  // the video attributes the terminal has
  bool sixteenColors = false;
  std::map<std::pair<short, short>, short> pairs;
  short nextPair = 1;
  std::array<std::optional<Look>, 256> looks{};

  CellGrid shown{};
  std::uint64_t shownGeneration = 0;
  bool redrawAll = true;

  bool crashHandlersSet = false;
  bool sounding = false;
  PrinterFile printer;
};

TerminalPlatform::State::~State() {
  RestoreTerminal();
  for (const int signal : EndingSignals())
    ::signal(signal, SIG_DFL);
  for (const int signal : {SIGWINCH, SIGTSTP, SIGCONT})
    ::signal(signal, SIG_DFL);
  if (crashHandlersSet) ResetCrashHandlers();
  globals.wakeFd = -1;
  if (screen != nullptr) delscreen(screen);
}

void TerminalPlatform::State::Open() {
  std::setlocale(LC_ALL, "");
  utf8 = Utf8Locale();
  decoder = KeyDecoder(utf8);
  escapeDelay = std::chrono::milliseconds(EscapeDelayFromEnvironment(std::getenv("ESCDELAY")));

  if (!::isatty(STDIN_FILENO)) throw UnusableTerminal("standard input is not a terminal");
  if (!::isatty(STDOUT_FILENO)) throw UnusableTerminal("standard output is not a terminal");
  const std::string type = ChooseTerminalType();
  if (::tcgetattr(STDIN_FILENO, &globals.original) != 0)
    throw UnusableTerminal("standard input is not a terminal");
  globals.haveTermios = true;
  screen = newterm(type.c_str(), stdout, stdin);
  if (screen == nullptr) throw UnusableTerminal("no terminal description could be loaded");
  globals.active = 1;
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;

  SetProgramModes();
  set_escdelay(static_cast<int>(escapeDelay.count()));
  if (has_colors()) {
    start_color();
    // ncurses returns to pair 0 after every refresh; as the terminal's own colours that
    // is one short sequence, as white on black it costs ten more bytes each time.
    use_default_colors();
    colors = true;
    sixteenColors = COLORS >= 16;
  }
  monochromeAttrs = termattrs();
  curs_set(1);

  PrepareCrashReset();
  AddTerminfoKeys();
  InstallHandlers();
  Resized();
}

// Raw bytes, all eight bits of each, CR and LF as they come (Enter is CR whatever the
// tty was set to), no flow control, and the keypad in application mode, as full-screen
// programs have it. meta() is not used: it would also switch xterm to 8-bit Alt keys.
void TerminalPlatform::State::SetProgramModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // sends smkx; endwin sends rmkx
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INPCK | ICRNL | INLCR | IGNCR | IXON);
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
  }
}

void TerminalPlatform::State::AddTerminfoKeys() {
  for (const auto& key : KeyCapabilities)
    if (const auto bytes = Capability(key.name)) decoder.AddSequence(*bytes, key.scanCode);
}

void TerminalPlatform::State::InstallHandlers() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  wakeRead = FileDescriptor(fds[0]);
  wakeWrite = FileDescriptor(fds[1]);
  globals.wakeFd = wakeWrite.Get();

  for (const int signal : EndingSignals())
    SetHandler(signal, OnTermination);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetCrashHandlers();
  crashHandlersSet = true;
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);  // a save beyond ulimit -f fails with EFBIG instead
  std::set_terminate(OnTerminate);
}

Clock::duration TerminalPlatform::State::Prepare(const Console& console) {
  Clock::duration paused = HandleSignals();
  paused += WaitUntilFits();
  Render(console);
  return paused;
}

Clock::duration TerminalPlatform::State::HandleSignals() {
  if (const int signal = globals.terminateSignal) throw ProgramExit{128 + signal};
  Clock::duration paused{};
  if (globals.stopRequested) {
    globals.stopRequested = 0;
    paused = Suspend();
  }
  if (globals.continued) {
    // Stopped from outside (SIGSTOP): the terminal may have been used meanwhile.
    globals.continued = 0;
    Resume();
  }
  if (globals.resized) {
    globals.resized = 0;
    Resized();
  }
  return paused;
}

// The terminal goes back to the shell as it was; the stop itself is SIGTSTP's default
// action on the whole job, which the kernel leaves out where nothing could continue the
// job (no job control), so the program then simply carries on.
Clock::duration TerminalPlatform::State::Suspend() {
  const auto start = Clock::now();
  RestoreTerminal();
  SetHandler(SIGTSTP, SIG_DFL);
  ::kill(0, SIGTSTP);
  SetHandler(SIGTSTP, OnStop);
  globals.continued = 0;
  Resume();
  return Clock::now() - start;
}

void TerminalPlatform::State::Resume() {
  globals.active = 1;
  reset_prog_mode();
  keypad(stdscr, TRUE);
  Resized();
}

// Takes the size from the terminal itself: ncurses' own SIGWINCH handling is replaced
// by ours, and a fresh pseudo-terminal may report none at all.
void TerminalPlatform::State::Resized() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS))
    resize_term(size.ws_row, size.ws_col);
  // What the terminal shows after a resize is anyone's guess: repaint everything.
  erase();
  clearok(curscr, TRUE);
  redrawAll = true;
}

// Keys typed while the message shows are thrown away, but the break key and the suspend
// key still work.
Clock::duration TerminalPlatform::State::WaitUntilFits() {
  if (Fits()) return {};
  const auto start = Clock::now();
  if (decoder.Pending()) decoder.Timeout(keys);  // typed before the pause
  ShowTooSmall();
  while (!Fits()) {
    if (Wait(-1) == Woke::Input) {
      std::string typed = ReadInput();
      std::erase(typed, '\0');  // no extended key can be told apart here
      if (!TakeControlKeys(typed)) continue;
      Suspend();
    } else {
      HandleSignals();
    }
    if (!Fits()) ShowTooSmall();
  }
  return Clock::now() - start;
}

void TerminalPlatform::State::ShowTooSmall() {
  const std::string message = "Needs " + std::to_string(Cols) + "x" + std::to_string(Rows) +
                              " - now " + std::to_string(COLS) + "x" + std::to_string(LINES);
  erase();
  mvaddnstr(0, 0, message.c_str(), COLS);
  refresh();
}

// Bytes are read as they come, during delays too: only then does an Esc typed ahead keep
// its timing and stay apart from the key after it.
Clock::duration TerminalPlatform::State::Pump(int timeoutMs) {
  int waitMs = timeoutMs;
  if (decoder.Pending()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(escapeDeadline - Clock::now());
    const int leftMs = std::max(0, static_cast<int>(left.count()));
    if (waitMs < 0 || leftMs < waitMs) waitMs = leftMs;
  }
  Clock::duration paused{};
  if (Wait(waitMs) == Woke::Input) {
    std::string fresh;
    decoder.Feed(ReadInput(), fresh);
    const bool suspend = TakeControlKeys(fresh);
    keys += fresh;
    escapeDeadline = Clock::now() + escapeDelay;
    if (suspend) paused = Suspend();
  }
  if (decoder.Pending() && Clock::now() >= escapeDeadline) {
    std::string decided;
    decoder.Timeout(decided);
    if (TakeControlKeys(decided)) paused += Suspend();
    keys += decided;
  }
  return paused;
}

// Decoded keys are whole, so every 0 among them starts an extended key.
bool TerminalPlatform::State::TakeControlKeys(std::string& decoded) {
  bool suspend = false;
  std::string kept;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto key = static_cast<std::uint8_t>(decoded[i]);
    if (key == NulByte && i + 1 < decoded.size()) {
      kept += decoded.substr(i++, 2);
    } else if (key == BreakKey) {
      throw ProgramExit{130};
    } else if (key == SuspendKey) {
      suspend = true;
    } else {
      kept.push_back(decoded[i]);
    }
  }
  decoded = std::move(kept);
  return suspend;
}

TerminalPlatform::State::Woke TerminalPlatform::State::Wait(int timeoutMs) const {
  std::array<pollfd, 2> fds = {{{wakeRead.Get(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  if (fds[0].revents & POLLIN) {
    char drain[64];
    while (::read(wakeRead.Get(), drain, sizeof drain) > 0) {
    }
  }
  if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woke::Input;
  return ready == 0 ? Woke::Timeout : Woke::Signal;
}

// The terminal going away ends the program as a hangup would.
std::string TerminalPlatform::State::ReadInput() {
  char buffer[256];
  const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  if (got <= 0) throw ProgramExit{128 + SIGHUP};
  return std::string(buffer, static_cast<std::size_t>(got));
}

void TerminalPlatform::State::Render(const Console& console) {
  if (!Fits()) return;
  if (!redrawAll && console.Generation() == shownGeneration) return;
  const CellGrid& cells = console.Cells();
  for (int row = 0; row < Rows; ++row) {
    for (int col = 0; col < Cols; ++col) {
      const Cell cell = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      if (redrawAll || cell != shown[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)])
        DrawCell(row, col, cell);
    }
  }
  shown = cells;
  shownGeneration = console.Generation();
  redrawAll = false;
  move(std::clamp(console.CursorRow(), 1, Rows) - 1, std::clamp(console.CursorCol(), 1, Cols) - 1);
  refresh();
}

void TerminalPlatform::State::DrawCell(int row, int col, Cell cell) {
  auto glyph = static_cast<wchar_t>(Cp437ToAscii(cell.ch));
  if (utf8) {
    const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(cell.ch));
    if (::wcwidth(unicode) == 1) glyph = unicode;
  }
  const wchar_t text[2] = {glyph, L'\0'};
  const Look look = LookOf(cell.attr);
  cchar_t cchar{};
  setcchar(&cchar, text, look.attrs, look.pair, nullptr);
  mvadd_wch(row, col, &cchar);  // ERR at the bottom-right corner is expected
}

// Attribute byte: foreground bits 0-3, background bits 4-6, blink bit 7. Bold and blink
// stay out of the colour pair, so 16x8 combinations fit the pairs most terminals have.
TerminalPlatform::State::Look TerminalPlatform::State::LookOf(std::uint8_t attr) {
  if (looks[attr]) return *looks[attr];
  const int foreground = attr & 0x0f;
  const int background = (attr >> 4) & 0x07;
  const bool bright = (foreground & 0x08) != 0;
  Look look{(attr & 0x80) ? A_BLINK : A_NORMAL, 0};
  if (!colors) {
    look.attrs = MonochromeLook(attr, monochromeAttrs);
  } else {
    short fore = CursesColorOfCga[static_cast<std::size_t>(foreground & 0x07)];
    if (bright && sixteenColors) {
      fore = static_cast<short>(fore + 8);
    } else if (bright) {
      look.attrs |= A_BOLD;
    }
    look.pair = PairFor(fore, CursesColorOfCga[static_cast<std::size_t>(background)]);
  }
  looks[attr] = look;
  return look;
}

// Pair 0 would show the terminal's own default colours, so every combination, white on
// black included, gets a pair of its own while they last, then the nearest one made.
short TerminalPlatform::State::PairFor(short foreground, short background) {
  const auto key = std::make_pair(foreground, background);
  if (const auto it = pairs.find(key); it != pairs.end()) return it->second;
  if (nextPair < COLOR_PAIRS && nextPair < SHRT_MAX &&
      init_pair(nextPair, foreground, background) == OK) {
    pairs.emplace(key, nextPair);
    return nextPair++;
  }
  short nearest = 0;
  int bestScore = -1;
  for (const auto& [made, pair] : pairs) {
    const int score = (made.second == background ? 2 : 0) + (made.first == foreground ? 1 : 0);
    if (score > bestScore) {
      bestScore = score;
      nearest = pair;
    }
  }
  return nearest;
}

TerminalPlatform::TerminalPlatform(Token /*unused*/) : state_(std::make_unique<State>()) {
  state_->Open();
}

TerminalPlatform::~TerminalPlatform() = default;

std::unique_ptr<TerminalPlatform> TerminalPlatform::Start() {
  return std::make_unique<TerminalPlatform>(Token{});
}

void TerminalPlatform::Finish() {
  if (!globals.active) return;
  attrset(A_NORMAL);
  bkgdset(' ');  // pair 0: the terminal's own colours
  clear();
  move(0, 0);
  refresh();
  // endwin moves the cursor to the last row, then leaves the alternate screen, which
  // puts the cursor back where the shell had it; where the terminal ignores the alternate
  // screen (GNU screen by default), the shell would go on down there. With a screen of
  // one row, that last row is the top one.
  resize_term(1, COLS);
  RestoreTerminal();
}

std::uint8_t TerminalPlatform::ReadKey() {
  State& state = *state_;
  while (state.keys.empty()) {
    state.Prepare(Screen());
    if (!state.keys.empty()) break;
    state.Pump(-1);
  }
  const auto key = static_cast<std::uint8_t>(state.keys.front());
  state.keys.erase(0, 1);
  return key;
}

// Keys typed meanwhile are queued for ReadKey; the break key ends the program at once.
// A pause for a terminal that is too small stops the clock.
void TerminalPlatform::Delay(int milliseconds) {
  State& state = *state_;
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    deadline += state.Prepare(Screen());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    deadline += state.Pump(static_cast<int>(left.count()));
  }
}

void TerminalPlatform::WaitForOtherCopy(int milliseconds) {
  Delay(milliseconds);
}

void TerminalPlatform::Sound(int hertz) {
  if (hertz > 0 && !state_->sounding) {
    state_->Render(Screen());  // the bell belongs to what is on the screen now
    beep();
  }
  state_->sounding = hertz > 0;
}

void TerminalPlatform::NoSound() {
  state_->sounding = false;
}

Date TerminalPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::size_t TerminalPlatform::MaxAvail() {
  return FreeMemory;
}

void TerminalPlatform::OpenPrinter() {
  state_->printer.Open();
}

void TerminalPlatform::PrinterWrite(std::string_view text) {
  state_->printer.Write(text);
}

// The screen of the listing (PRINTING) is on the terminal before the printer, which may
// take its time, gets the first byte.
void TerminalPlatform::PrinterFlush() {
  state_->Render(Screen());
  state_->printer.Flush([this](int milliseconds) { Delay(milliseconds); });
}

}  // namespace grocer
