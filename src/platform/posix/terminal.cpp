// The POSIX terminal as the program's platform: the terminal started in the program's
// modes and given back, the waits (a terminal too small sat out, a suspension, a
// resize), the clock, the tone and the printer. Its signals are terminal_signals.h's, its
// drawing curses_renderer.h's, its keys terminal_input.h's.
#include "terminal.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "curses_renderer.h"
#include "errors.h"
#include "printer.h"
#include "terminal_input.h"
#include "terminal_signals.h"
#include "terminal_waits.h"
#include "terminate_handler.h"
#include "terminfo.h"

namespace grocer {

namespace {

using Clock = TerminalClock;

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

}  // namespace

struct TerminalPlatform::State {
  State() = default;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void Open();
  void SetProgramModes();
  void InstallHandlers();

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

  // The waits of terminal_waits.h.
  std::string& Keys() { return input.Keys(); }
  Clock::duration WaitForInput(std::optional<int> limitMs);

  SCREEN* screen = nullptr;
  TerminalInput input;
  CursesRenderer renderer;
  bool sounding = false;
  LinePrinter printer;
};

TerminalPlatform::State::~State() {
  RestoreTerminal();
  RemoveSignalHandlers();
  if (screen != nullptr) delscreen(screen);
}

void TerminalPlatform::State::Open() {
  std::setlocale(LC_ALL, "");
  const bool utf8 = Utf8Locale();
  input.Start(utf8);

  if (!::isatty(STDIN_FILENO)) throw UnusableTerminal("standard input is not a terminal");
  if (!::isatty(STDOUT_FILENO)) throw UnusableTerminal("standard output is not a terminal");
  const std::string type = ChooseTerminalType();
  termios original{};
  if (::tcgetattr(STDIN_FILENO, &original) != 0)
    throw UnusableTerminal("standard input is not a terminal");
  KeepOriginalModes(original);
  screen = newterm(type.c_str(), stdout, stdin);
  if (screen == nullptr) throw UnusableTerminal("no terminal description could be loaded");
  MarkTerminalActive();
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;

  SetProgramModes();
  set_escdelay(static_cast<int>(input.EscapeDelay().count()));
  renderer.Start(utf8);
  curs_set(1);

  PrepareCrashReset();
  input.AddTerminfoKeys();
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

void TerminalPlatform::State::InstallHandlers() {
  InstallSignalHandlers(input.OpenWakePipe());
  SetTerminateHandler();
}

Clock::duration TerminalPlatform::State::Prepare(const Console& console) {
  Clock::duration paused = HandleSignals();
  paused += WaitUntilFits();
  renderer.Render(console);
  return paused;
}

Clock::duration TerminalPlatform::State::HandleSignals() {
  if (const int signal = TerminationSignal()) throw ProgramExit{128 + signal};
  Clock::duration paused{};
  if (TakeStopRequest()) paused = Suspend();
  // Stopped from outside (SIGSTOP): the terminal may have been used meanwhile.
  if (TakeContinued()) Resume();
  if (TakeResized()) Resized();
  return paused;
}

// The terminal goes back to the shell as it was while the job is stopped.
Clock::duration TerminalPlatform::State::Suspend() {
  const auto start = Clock::now();
  RestoreTerminal();
  StopJob();
  Resume();
  return Clock::now() - start;
}

void TerminalPlatform::State::Resume() {
  MarkTerminalActive();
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
  renderer.RedrawAll();
}

// Keys typed while the message shows are thrown away, but the break key and the suspend
// key still work.
Clock::duration TerminalPlatform::State::WaitUntilFits() {
  if (ScreenFits()) return {};
  const auto start = Clock::now();
  input.DecidePending();  // typed before the pause
  ShowTooSmall();
  while (!ScreenFits()) {
    if (input.Wait(-1) == TerminalInput::Woke::Input) {
      std::string typed = TerminalInput::ReadInput();
      std::erase(typed, '\0');  // no extended key can be told apart here
      if (!TerminalInput::TakeControlKeys(typed)) continue;
      Suspend();
    } else {
      HandleSignals();
    }
    if (!ScreenFits()) ShowTooSmall();
  }
  return Clock::now() - start;
}

void TerminalPlatform::State::ShowTooSmall() {
  const std::string message = "Needs " + std::to_string(ScreenCols) + "x" +
                              std::to_string(ScreenRows) + " - now " + std::to_string(COLS) + "x" +
                              std::to_string(LINES);
  erase();
  mvaddnstr(0, 0, message.c_str(), COLS);
  refresh();
}

Clock::duration TerminalPlatform::State::WaitForInput(std::optional<int> limitMs) {
  return input.Pump(limitMs.value_or(-1), [this] { return Suspend(); });
}

TerminalPlatform::TerminalPlatform(Token /*unused*/) : state_(std::make_unique<State>()) {
  state_->Open();
}

TerminalPlatform::~TerminalPlatform() = default;

void TerminalPlatform::Finish() {
  if (!IsTerminalActive()) return;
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
  return ReadKeyThrough(*state_, Screen());
}

void TerminalPlatform::Delay(int milliseconds) {
  DelayThrough(*state_, Screen(), milliseconds);
}

void TerminalPlatform::Sound(int hertz) {
  if (hertz > 0 && !state_->sounding) {
    state_->renderer.Render(Screen());  // the bell belongs to what is on the screen now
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

void TerminalPlatform::OpenPrinter() {
  state_->printer.Open();
}

void TerminalPlatform::PrinterWrite(std::string_view text) {
  state_->printer.Write(text);
}

// The screen of the listing (PRINTING) is on the terminal before the printer, which may
// take its time, gets the first byte.
void TerminalPlatform::PrinterFlush() {
  state_->renderer.Render(Screen());
  state_->printer.Flush([this](int milliseconds) { Delay(milliseconds); });
}

}  // namespace grocer
