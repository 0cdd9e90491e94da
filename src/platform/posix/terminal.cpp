// The POSIX side of the real terminal: the terminal started in the program's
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
#include "terminal_side.h"
#include "terminal_signals.h"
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

class PosixTerminal final : public TerminalSide {
 public:
  PosixTerminal() = default;
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void Open();

  Clock::duration Prepare(const Console& console) override;
  Clock::duration WaitForInput(std::optional<int> limitMs) override;
  std::string& Keys() override { return input_.Keys(); }
  void Tone(int hertz, bool starts) override;
  Date Today() override;
  void OpenPrinter() override { printer_.Open(); }
  void PrinterWrite(std::string_view text) override { printer_.Write(text); }
  void PrinterFlush(const Pause& pause) override { printer_.Flush(pause); }
  void Finish(const Console& console) override;
  void HoldStops(bool held) override { stopsHeld_ = held; }

  // The waits of SitOutTooSmall.
  bool Fits() const { return ScreenFits(); }
  void ShowTooSmall();
  bool WaitWhileTooSmall();

 private:
  void SetProgramModes();
  void InstallHandlers();

  // Acts on the signals that came; gives how long the program was stopped meanwhile.
  Clock::duration HandleSignals();
  // Gives the terminal back and stops the job (Ctrl-Z, SIGTSTP); returns once the job
  // goes on, with the program's modes back and the whole screen to be drawn again.
  Clock::duration Suspend();
  void Resume();
  // A resize signal: the size read from the terminal, the screen fitted to a new one.
  void Resized();
  // What the terminal shows is anyone's guess: everything is drawn again.
  void Repaint();

  SCREEN* screen_ = nullptr;
  TerminalInput input_;
  CursesRenderer renderer_;
  SizeWatch size_;
  bool drawnOver_ = false;  // repainted since the too-small notice was shown
  LinePrinter printer_;
  bool stopsHeld_ = false;
  bool stopPending_ = false;  // asked for while held
};

PosixTerminal::~PosixTerminal() {
  RestoreTerminal();
  RemoveSignalHandlers();
  if (screen_ != nullptr) delscreen(screen_);
}

void PosixTerminal::Open() {
  std::setlocale(LC_ALL, "");
  const bool utf8 = Utf8Locale();
  input_.Start(utf8);

  if (!::isatty(STDIN_FILENO)) throw UnusableTerminal("standard input is not a terminal");
  if (!::isatty(STDOUT_FILENO)) throw UnusableTerminal("standard output is not a terminal");
  const std::string type = ChooseTerminalType();
  termios original{};
  if (::tcgetattr(STDIN_FILENO, &original) != 0)
    throw UnusableTerminal("standard input is not a terminal");
  KeepOriginalModes(original);
  screen_ = newterm(type.c_str(), stdout, stdin);
  if (screen_ == nullptr) throw UnusableTerminal("no terminal description could be loaded");
  MarkTerminalActive();
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;

  SetProgramModes();
  set_escdelay(static_cast<int>(input_.EscapeDelay().count()));
  renderer_.Start(utf8);
  curs_set(1);

  PrepareCrashReset();
  input_.AddTerminfoKeys();
  InstallHandlers();
  Resized();
}

// Raw bytes, all eight bits of each, CR and LF as they come (Enter is CR whatever the
// tty was set to), no flow control, and the keypad in application mode, as full-screen
// programs have it. meta() is not used: it would also switch xterm to 8-bit Alt keys.
void PosixTerminal::SetProgramModes() {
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

void PosixTerminal::InstallHandlers() {
  InstallSignalHandlers(input_.OpenWakePipe());
  SetTerminateHandler();
}

Clock::duration PosixTerminal::Prepare(const Console& console) {
  Clock::duration paused = HandleSignals();
  if (!ScreenFits()) {
    input_.DecidePending();  // typed before the pause
    paused += SitOutTooSmall(*this);
  }
  renderer_.Render(console);
  return paused;
}

Clock::duration PosixTerminal::HandleSignals() {
  if (const int signal = TerminationSignal()) throw ProgramExit{128 + signal};
  Clock::duration paused{};
  if (TakeStopRequest()) stopPending_ = true;
  if (stopPending_ && !stopsHeld_) paused = Suspend();
  // Stopped from outside (SIGSTOP): the terminal may have been used meanwhile.
  if (TakeContinued()) Resume();
  if (TakeResized()) Resized();
  return paused;
}

// The terminal goes back to the shell as it was while the job is stopped.
Clock::duration PosixTerminal::Suspend() {
  if (stopsHeld_) {
    stopPending_ = true;
    return {};
  }
  stopPending_ = false;
  const auto start = Clock::now();
  RestoreTerminal();
  StopJob();
  Resume();
  return Clock::now() - start;
}

void PosixTerminal::Resume() {
  MarkTerminalActive();
  reset_prog_mode();
  keypad(stdscr, TRUE);
  Resized();
  Repaint();
}

// Takes the size from the terminal itself: ncurses' own SIGWINCH handling is replaced
// by ours, and a fresh pseudo-terminal may report none at all.
void PosixTerminal::Resized() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS))
    resize_term(size.ws_row, size.ws_col);
  if (size_.Changed(TerminalSize{.cols = COLS, .rows = LINES})) Repaint();
}

void PosixTerminal::Repaint() {
  erase();
  clearok(curscr, TRUE);
  renderer_.RedrawAll();
  drawnOver_ = true;
}

void PosixTerminal::ShowTooSmall() {
  const std::string notice = TooSmallNotice(size_.Size());
  erase();
  mvaddnstr(0, 0, notice.c_str(), static_cast<int>(notice.size()));
  refresh();
  drawnOver_ = false;
}

// Keys typed while the notice shows are thrown away, but the break key and the suspend
// key still work.
bool PosixTerminal::WaitWhileTooSmall() {
  if (input_.Wait(-1) == TerminalInput::Woke::Input) {
    std::string typed = TerminalInput::ReadInput();
    std::erase(typed, '\0');  // no extended key can be told apart here
    if (TerminalInput::TakeControlKeys(typed)) Suspend();
  } else {
    HandleSignals();
  }
  return drawnOver_;
}

Clock::duration PosixTerminal::WaitForInput(std::optional<int> limitMs) {
  return input_.Pump(limitMs.value_or(-1), [this] { return Suspend(); });
}

void PosixTerminal::Tone(int /*hertz*/, bool starts) {
  if (starts) beep();
}

Date PosixTerminal::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void PosixTerminal::Finish(const Console& /*console*/) {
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

}  // namespace

std::unique_ptr<TerminalSide> StartTerminalSide() {
  auto side = std::make_unique<PosixTerminal>();
  side->Open();
  return side;
}

}  // namespace grocer
