// The Windows side of the real terminal: the program's own screen buffer shown
// while it runs and the user's given back at every end, the waits (a window too small
// sat out, the end asked for by the control handler), the keys from the console's key
// events, the clock, the tone and the printer. Its ways out are console_exits.h's, its
// screen console_screen.h's.
#include "terminal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "console_exits.h"
#include "console_keys.h"
#include "console_screen.h"
#include "errors.h"
#include "keys.h"
#include "printer.h"
#include "terminal_side.h"
#include "terminate_handler.h"
#include "win32.h"

namespace grocer {

namespace {

using Clock = TerminalClock;
// How often a wait looks at the window's size: a console window made smaller than its
// buffer reports no event.
constexpr DWORD SizePollMs = 200;

Handle MakeEvent() {
  return Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

class ConsoleTerminal final : public TerminalSide {
 public:
  ConsoleTerminal() = default;
  ~ConsoleTerminal() override;
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void Open();

  Clock::duration Prepare(const Console& console) override;
  // A tone sounds for the whole of a delay's wait (Beep waits for it; keys typed
  // meanwhile wait in the console).
  Clock::duration WaitForInput(std::optional<int> limitMs) override;
  std::string& Keys() override { return keys_; }
  void Tone(int hertz, bool /*starts*/) override { toneHertz_ = std::max(hertz, 0); }
  Date Today() override;
  void OpenPrinter() override { printer_.Open(); }
  void PrinterWrite(std::string_view text) override { printer_.Write(text); }
  void PrinterFlush(const Pause& /*pause*/) override { printer_.Flush(); }
  void Finish(const Console& console) override;

  // The waits of SitOutTooSmall.
  bool Fits() const { return size_.Fits(); }
  void ShowTooSmall() const { screen_.ShowTooSmall(TooSmallNotice(size_.Size())); }
  bool WaitWhileTooSmall();

 private:
  void CheckEnd() const;
  // The window's size read; the buffer fitted to a new one. Gives whether it was new.
  bool TakeSize();

  // Waits up to timeoutMs (INFINITE: no limit) for input and takes what came.
  void Pump(DWORD timeoutMs);
  // Takes the console's pending events: keys into the queue (the break key ends the
  // program). A size event only wakes the wait: the size it then reads decides, and
  // under Wine every fitting of the buffer queues one, of the same size.
  void TakeEvents();

  HANDLE input_ = nullptr;
  Handle userScreen_;
  ConsoleScreen screen_;
  SizeWatch size_;
  Handle endRequested_;
  Handle restored_;
  std::string keys_;  // keys not yet handed out
  int toneHertz_ = 0;
  LinePrinter printer_;
};

ConsoleTerminal::~ConsoleTerminal() {
  RestoreTerminal();
  RemoveConsoleHandlers();
}

void ConsoleTerminal::Open() {
  input_ = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(input_, &mode)) throw UnusableTerminal("standard input is not a console");
  DWORD outputMode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &outputMode))
    throw UnusableTerminal("standard output is not a console");
  // The screen buffer the console shows now, whatever standard output is.
  userScreen_ = Handle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool created = screen_.Create();
  endRequested_ = MakeEvent();
  restored_ = MakeEvent();
  if (!userScreen_.IsOpen() || !created || !endRequested_.IsOpen() || !restored_.IsOpen())
    throw UnusableTerminal("the console has no room for another screen");

  InstallConsoleHandlers({input_, mode, userScreen_.Get(), endRequested_.Get(), restored_.Get()});
  SetTerminateHandler();

  // Keys as events: no line editing, no echo, Ctrl-C a key like any other, no mouse;
  // a change of the window's size as an event too. Quick Edit stays as the user set it.
  ::SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
  if (!::SetConsoleActiveScreenBuffer(screen_.Buffer())) {
    ::SetConsoleMode(input_, mode);
    throw UnusableTerminal("the console does not show another screen");
  }
  MarkConsoleActive();
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(screen_.Buffer(), &cursor)) {
    cursor.bVisible = TRUE;
    ::SetConsoleCursorInfo(screen_.Buffer(), &cursor);
  }
  TakeSize();
}

Clock::duration ConsoleTerminal::Prepare(const Console& console) {
  CheckEnd();
  TakeSize();
  const Clock::duration paused = SitOutTooSmall(*this);
  screen_.Render(console);
  return paused;
}

void ConsoleTerminal::CheckEnd() const {
  if (::WaitForSingleObject(endRequested_.Get(), 0) == WAIT_OBJECT_0)
    throw ProgramExit{RequestedExitCode()};
}

bool ConsoleTerminal::TakeSize() {
  const auto window = screen_.WindowSize();
  if (!window || !size_.Changed(*window)) return false;
  screen_.Fit(*window);
  return true;
}

// Keys typed while the notice shows are thrown away, but the break key still works.
bool ConsoleTerminal::WaitWhileTooSmall() {
  const std::size_t typedBefore = keys_.size();
  Pump(SizePollMs);
  keys_.resize(typedBefore);
  return TakeSize();
}

void ConsoleTerminal::Pump(DWORD timeoutMs) {
  const std::array<HANDLE, 2> waitFor = {endRequested_.Get(), input_};
  const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(waitFor.size()), waitFor.data(),
                                              FALSE, timeoutMs);
  if (woke == WAIT_OBJECT_0) CheckEnd();
  if (woke == WAIT_OBJECT_0 + 1) TakeEvents();
  if (woke == WAIT_FAILED) throw ProgramExit{ClosedExitCode};  // the console went away
}

void ConsoleTerminal::TakeEvents() {
  std::array<INPUT_RECORD, 64> records{};
  DWORD count = 0;
  if (!::GetNumberOfConsoleInputEvents(input_, &count) || count == 0) return;
  if (!::ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count))
    throw ProgramExit{ClosedExitCode};
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType != KEY_EVENT) continue;
    const std::string typed = TranslateKeyEvent(KeyEventOf(record.Event.KeyEvent));
    // One key, repeated: an extended key's scan code is never the break key.
    if (!typed.empty() && typed.front() != static_cast<char>(NulByte) &&
        typed.front() == static_cast<char>(BreakKey))
      throw ProgramExit{BreakExitCode};
    keys_ += typed;
  }
}

Clock::duration ConsoleTerminal::WaitForInput(std::optional<int> limitMs) {
  if (!limitMs) {
    Pump(SizePollMs);
    return {};
  }
  const auto left = static_cast<DWORD>(*limitMs);
  if (toneHertz_ > 0 && ::Beep(static_cast<DWORD>(toneHertz_), left)) return {};
  Pump(std::min(left, SizePollMs));
  return {};
}

Date ConsoleTerminal::Today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}

// The console shows the user's own screen again, as it was before the program started.
void ConsoleTerminal::Finish(const Console& console) {
  if (!IsConsoleActive()) return;
  screen_.Render(console);
  RestoreTerminal();
}

}  // namespace

std::unique_ptr<TerminalSide> StartTerminalSide() {
  auto side = std::make_unique<ConsoleTerminal>();
  side->Open();
  return side;
}

}  // namespace grocer
