// The Windows console as the program's platform: the program's own screen buffer shown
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
#include "terminal_waits.h"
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

}  // namespace

struct TerminalPlatform::State {
  State() = default;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void Open();

  // Everything a blocking wait does first: end the program when asked to, sit out a
  // window that is too small, bring the screen up to date. Returns how long it sat out.
  Clock::duration Prepare(const Console& console);
  void CheckEnd() const;
  Clock::duration WaitUntilFits();

  // Waits up to timeoutMs (INFINITE: no limit) for input and takes what came.
  void Pump(DWORD timeoutMs);
  // Takes the console's pending events: keys into the queue (the break key ends the
  // program), a new size noted.
  void TakeEvents();

  // The waits of terminal_waits.h. A tone sounds for the whole of a delay's wait (Beep
  // waits for it; keys typed meanwhile wait in the console).
  std::string& Keys() { return keys; }
  Clock::duration WaitForInput(std::optional<int> limitMs);

  HANDLE input = nullptr;
  Handle userScreen;
  ConsoleScreen screen;
  Handle endRequested;
  Handle restored;
  std::string keys;  // keys not yet handed out

  int toneHertz = 0;
  LinePrinter printer;
};

TerminalPlatform::State::~State() {
  RestoreTerminal();
  RemoveConsoleHandlers();
}

void TerminalPlatform::State::Open() {
  input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(input, &mode)) throw UnusableTerminal("standard input is not a console");
  DWORD outputMode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &outputMode))
    throw UnusableTerminal("standard output is not a console");
  // The screen buffer the console shows now, whatever standard output is.
  userScreen = Handle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool created = screen.Create();
  endRequested = MakeEvent();
  restored = MakeEvent();
  if (!userScreen.IsOpen() || !created || !endRequested.IsOpen() || !restored.IsOpen())
    throw UnusableTerminal("the console has no room for another screen");

  InstallConsoleHandlers({input, mode, userScreen.Get(), endRequested.Get(), restored.Get()});
  SetTerminateHandler();

  // Keys as events: no line editing, no echo, Ctrl-C a key like any other, no mouse;
  // a change of the window's size as an event too. Quick Edit stays as the user set it.
  ::SetConsoleMode(input, ENABLE_WINDOW_INPUT);
  if (!::SetConsoleActiveScreenBuffer(screen.Buffer())) {
    ::SetConsoleMode(input, mode);
    throw UnusableTerminal("the console does not show another screen");
  }
  MarkConsoleActive();
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(screen.Buffer(), &cursor)) {
    cursor.bVisible = TRUE;
    ::SetConsoleCursorInfo(screen.Buffer(), &cursor);
  }
  screen.CheckSize();
  screen.Resized();
}

Clock::duration TerminalPlatform::State::Prepare(const Console& console) {
  CheckEnd();
  if (screen.CheckSize()) screen.Resized();
  const Clock::duration paused = WaitUntilFits();
  screen.Render(console);
  return paused;
}

void TerminalPlatform::State::CheckEnd() const {
  if (::WaitForSingleObject(endRequested.Get(), 0) == WAIT_OBJECT_0)
    throw ProgramExit{RequestedExitCode()};
}

// Keys typed while the message shows are thrown away, but the break key still works.
Clock::duration TerminalPlatform::State::WaitUntilFits() {
  if (screen.Fits()) return {};
  const auto start = Clock::now();
  std::string typedBefore = std::move(keys);
  screen.ShowTooSmall();
  while (!screen.Fits()) {
    Pump(SizePollMs);
    keys.clear();
    if (screen.CheckSize()) {
      screen.Resized();
      if (!screen.Fits()) screen.ShowTooSmall();
    }
  }
  keys = std::move(typedBefore);
  return Clock::now() - start;
}

void TerminalPlatform::State::Pump(DWORD timeoutMs) {
  const std::array<HANDLE, 2> waitFor = {endRequested.Get(), input};
  const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(waitFor.size()), waitFor.data(),
                                              FALSE, timeoutMs);
  if (woke == WAIT_OBJECT_0) CheckEnd();
  if (woke == WAIT_OBJECT_0 + 1) TakeEvents();
  if (woke == WAIT_FAILED) throw ProgramExit{ClosedExitCode};  // the console went away
}

void TerminalPlatform::State::TakeEvents() {
  std::array<INPUT_RECORD, 64> records{};
  DWORD count = 0;
  if (!::GetNumberOfConsoleInputEvents(input, &count) || count == 0) return;
  if (!::ReadConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &count))
    throw ProgramExit{ClosedExitCode};
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) screen.NoteSizeEvent();
    if (record.EventType != KEY_EVENT) continue;
    const std::string typed = TranslateKeyEvent(KeyEventOf(record.Event.KeyEvent));
    // One key, repeated: an extended key's scan code is never the break key.
    if (!typed.empty() && typed.front() != static_cast<char>(NulByte) &&
        typed.front() == static_cast<char>(BreakKey))
      throw ProgramExit{BreakExitCode};
    keys += typed;
  }
}

Clock::duration TerminalPlatform::State::WaitForInput(std::optional<int> limitMs) {
  if (!limitMs) {
    Pump(SizePollMs);
    return {};
  }
  const auto left = static_cast<DWORD>(*limitMs);
  if (toneHertz > 0 && ::Beep(static_cast<DWORD>(toneHertz), left)) return {};
  Pump(std::min(left, SizePollMs));
  return {};
}

TerminalPlatform::TerminalPlatform(Token /*unused*/) : state_(std::make_unique<State>()) {
  state_->Open();
}

TerminalPlatform::~TerminalPlatform() = default;

// The console shows the user's own screen again, as it was before the program started.
void TerminalPlatform::Finish() {
  if (!IsConsoleActive()) return;
  state_->screen.Render(Screen());
  RestoreTerminal();
}

std::uint8_t TerminalPlatform::ReadKey() {
  return ReadKeyThrough(*state_, Screen());
}

void TerminalPlatform::Delay(int milliseconds) {
  DelayThrough(*state_, Screen(), milliseconds);
}

void TerminalPlatform::Sound(int hertz) {
  if (hertz > 0 && state_->toneHertz == 0) state_->screen.Render(Screen());
  state_->toneHertz = std::max(hertz, 0);
}

void TerminalPlatform::NoSound() {
  state_->toneHertz = 0;
}

Date TerminalPlatform::Today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}

void TerminalPlatform::OpenPrinter() {
  state_->printer.Open();
}

void TerminalPlatform::PrinterWrite(std::string_view text) {
  state_->printer.Write(text);
}

void TerminalPlatform::PrinterFlush() {
  state_->printer.Flush();
}

}  // namespace grocer
