#include "terminal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "console_keys.h"
#include "cp437.h"
#include "errors.h"
#include "keys.h"
#include "printer.h"
#include "win32.h"

namespace grocer {

namespace {

constexpr int Rows = static_cast<int>(std::tuple_size_v<CellGrid>);
constexpr int Cols = static_cast<int>(std::tuple_size_v<CellGrid::value_type>);
using Clock = std::chrono::steady_clock;
constexpr std::size_t FreeMemory = std::size_t{640} * 1024;
// How often a wait looks at the window's size: a console window made smaller than its
// buffer reports no event.
constexpr DWORD SizePollMs = 200;
// Exit codes of the program's ends from outside, as on POSIX: the break key (Ctrl-C,
// Ctrl-Break) 128 + 2, the console closing (its window, a log-off, a shutdown) 128 + 1.
constexpr int BreakExitCode = 130;
constexpr int ClosedExitCode = 129;
// How long the console's closing waits for the program to finish what it is doing (a
// save) and give the console back; the system ends the program after about 5 s.
constexpr DWORD CloseWaitMs = 4000;
// The "needs 80x25" notice, and the buffer beyond the program's screen: light grey on
// black, whatever colours the console has for its own text.
constexpr WORD BlankAttribute = 0x07;

// What the control handler, the crash filter and the exit paths share. Filled in by
// Start before any of them is installed.
struct ConsoleGlobals {
  std::atomic<bool> active{false};  // the program's screen buffer is the console's
  HANDLE input = nullptr;
  DWORD inputMode = 0;
  HANDLE userScreen = nullptr;    // the screen buffer the console showed before
  HANDLE endRequested = nullptr;  // set by the control handler: the program ends
  HANDLE restored = nullptr;      // set once the console is given back
  std::atomic<int> endCode{0};
};

// Global: the control handler and the crash filter can reach nothing else.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
ConsoleGlobals globals;

void RequestEnd(int exitCode) {
  int none = 0;
  globals.endCode.compare_exchange_strong(none, exitCode);
  ::SetEvent(globals.endRequested);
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
      ::WaitForSingleObject(globals.restored, CloseWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

// A fault of the program itself: the console is given back, and the system goes on
// with the fault as it would without the program's screen.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* /*fault*/) {
  RestoreTerminal();
  return EXCEPTION_CONTINUE_SEARCH;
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

Handle MakeEvent() {
  return Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

bool operator==(const COORD& a, const COORD& b) {
  return a.X == b.X && a.Y == b.Y;
}

}  // namespace

void RestoreTerminal() {
  if (!globals.active.exchange(false)) return;
  ::SetConsoleActiveScreenBuffer(globals.userScreen);
  ::SetConsoleMode(globals.input, globals.inputMode);
  ::SetEvent(globals.restored);
}

struct TerminalPlatform::State {
  State() = default;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void Open();
  void InstallHandlers();

  // Everything a blocking wait does first: end the program when asked to, sit out a
  // window that is too small, bring the screen up to date. Returns how long it sat out.
  Clock::duration Prepare(const Console& console);
  void CheckEnd() const;
  bool CheckSize();
  void Resized();
  void Blank() const;
  bool Fits() const { return window.X >= Cols && window.Y >= Rows; }
  Clock::duration WaitUntilFits();
  void ShowTooSmall() const;

  // Waits up to timeoutMs (INFINITE: no limit) for input and takes what came.
  void Pump(DWORD timeoutMs);
  // Takes the console's pending events: keys into the queue (the break key ends the
  // program), a new size noted.
  void TakeEvents();

  void Render(const Console& console);
  void DrawRow(int row, const std::array<Cell, ConsoleCols>& cells) const;

  HANDLE input = nullptr;
  Handle userScreen;
  Handle screen;
  Handle endRequested;
  Handle restored;
  COORD window{};  // the size of the console's window on the program's screen buffer
  bool sizeEvent = false;
  std::string keys;  // keys not yet handed out

  CellGrid shown{};
  std::uint64_t shownGeneration = 0;
  bool redrawAll = true;

  int toneHertz = 0;
  LinePrinter printer;
};

TerminalPlatform::State::~State() {
  RestoreTerminal();
  ::SetConsoleCtrlHandler(OnControl, FALSE);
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
  screen = Handle(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr));
  endRequested = MakeEvent();
  restored = MakeEvent();
  if (!userScreen.IsOpen() || !screen.IsOpen() || !endRequested.IsOpen() || !restored.IsOpen())
    throw UnusableTerminal("the console has no room for another screen");

  globals.input = input;
  globals.inputMode = mode;
  globals.userScreen = userScreen.Get();
  globals.endRequested = endRequested.Get();
  globals.restored = restored.Get();
  globals.endCode = 0;
  InstallHandlers();

  // Keys as events: no line editing, no echo, Ctrl-C a key like any other, no mouse;
  // a change of the window's size as an event too. Quick Edit stays as the user set it.
  ::SetConsoleMode(input, ENABLE_WINDOW_INPUT);
  if (!::SetConsoleActiveScreenBuffer(screen.Get())) {
    ::SetConsoleMode(input, mode);
    throw UnusableTerminal("the console does not show another screen");
  }
  globals.active = true;
  static const bool registered = std::atexit(RestoreTerminal) == 0;
  (void)registered;
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(screen.Get(), &cursor)) {
    cursor.bVisible = TRUE;
    ::SetConsoleCursorInfo(screen.Get(), &cursor);
  }
  CheckSize();
  Resized();
}

void TerminalPlatform::State::InstallHandlers() {
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  ::SetUnhandledExceptionFilter(OnCrash);
  std::set_terminate(OnTerminate);
}

Clock::duration TerminalPlatform::State::Prepare(const Console& console) {
  CheckEnd();
  if (CheckSize()) Resized();
  const Clock::duration paused = WaitUntilFits();
  Render(console);
  return paused;
}

void TerminalPlatform::State::CheckEnd() const {
  if (::WaitForSingleObject(endRequested.Get(), 0) == WAIT_OBJECT_0)
    throw ProgramExit{globals.endCode.load()};
}

// True when the window's size changed since it was last looked at.
bool TerminalPlatform::State::CheckSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen.Get(), &info)) return false;
  const COORD now{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                  static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  const bool changed = !(now == window) || sizeEvent;
  window = now;
  sizeEvent = false;
  return changed;
}

// The buffer is the window, no smaller than the program's screen, and shows from its
// top-left cell: no scrollback to scroll the program's screen away. What a larger
// window shows beside the program's screen is blank.
void TerminalPlatform::State::Resized() {
  const COORD size{std::max<SHORT>(window.X, Cols), std::max<SHORT>(window.Y, Rows)};
  ::SetConsoleScreenBufferSize(screen.Get(), size);
  const SMALL_RECT whole{0, 0, static_cast<SHORT>(window.X - 1), static_cast<SHORT>(window.Y - 1)};
  ::SetConsoleWindowInfo(screen.Get(), TRUE, &whole);
  CheckSize();
  Blank();
  redrawAll = true;
}

void TerminalPlatform::State::Blank() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen.Get(), &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(screen.Get(), L' ', cells, COORD{0, 0}, &done);
  ::FillConsoleOutputAttribute(screen.Get(), BlankAttribute, cells, COORD{0, 0}, &done);
}

// Keys typed while the message shows are thrown away, but the break key still works.
Clock::duration TerminalPlatform::State::WaitUntilFits() {
  if (Fits()) return {};
  const auto start = Clock::now();
  std::string typedBefore = std::move(keys);
  ShowTooSmall();
  while (!Fits()) {
    Pump(SizePollMs);
    keys.clear();
    if (CheckSize()) {
      Resized();
      if (!Fits()) ShowTooSmall();
    }
  }
  keys = std::move(typedBefore);
  return Clock::now() - start;
}

void TerminalPlatform::State::ShowTooSmall() const {
  const std::string message = "Needs " + std::to_string(Cols) + "x" + std::to_string(Rows) +
                              " - now " + std::to_string(window.X) + "x" + std::to_string(window.Y);
  Blank();
  DWORD done = 0;
  const std::wstring text = WideName(message.substr(0, static_cast<std::size_t>(window.X)));
  ::WriteConsoleOutputCharacterW(screen.Get(), text.c_str(), static_cast<DWORD>(text.size()),
                                 COORD{0, 0}, &done);
  ::SetConsoleCursorPosition(screen.Get(), COORD{static_cast<SHORT>(text.size()), 0});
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
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) sizeEvent = true;
    if (record.EventType != KEY_EVENT) continue;
    const std::string typed = TranslateKeyEvent(KeyEventOf(record.Event.KeyEvent));
    // One key, repeated: an extended key's scan code is never the break key.
    if (!typed.empty() && typed.front() != static_cast<char>(NulByte) &&
        typed.front() == static_cast<char>(BreakKey))
      throw ProgramExit{BreakExitCode};
    keys += typed;
  }
}

void TerminalPlatform::State::Render(const Console& console) {
  if (!Fits()) return;
  if (!redrawAll && console.Generation() == shownGeneration) return;
  const CellGrid& cells = console.Cells();
  for (std::size_t row = 0; row < cells.size(); ++row)
    if (redrawAll || cells[row] != shown[row]) DrawRow(static_cast<int>(row), cells[row]);
  shown = cells;
  shownGeneration = console.Generation();
  redrawAll = false;
  ::SetConsoleCursorPosition(
      screen.Get(), COORD{static_cast<SHORT>(std::clamp(console.CursorCol(), 1, Cols) - 1),
                          static_cast<SHORT>(std::clamp(console.CursorRow(), 1, Rows) - 1)});
}

// The attribute byte is the console's own: the same bits for the 16 colours and the 8
// backgrounds. Its blink bit would be a bright background here; the console cannot
// blink, so blinking text shows steady in its colours.
void TerminalPlatform::State::DrawRow(int row, const std::array<Cell, ConsoleCols>& cells) const {
  std::array<CHAR_INFO, ConsoleCols> line{};
  for (std::size_t col = 0; col < cells.size(); ++col) {
    line[col].Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cells[col].ch));
    line[col].Attributes = static_cast<WORD>(cells[col].attr & 0x7F);
  }
  SMALL_RECT area{0, static_cast<SHORT>(row), Cols - 1, static_cast<SHORT>(row)};
  ::WriteConsoleOutputW(screen.Get(), line.data(), COORD{Cols, 1}, COORD{0, 0}, &area);
}

TerminalPlatform::TerminalPlatform(Token /*unused*/) : state_(std::make_unique<State>()) {
  state_->Open();
}

TerminalPlatform::~TerminalPlatform() = default;

std::unique_ptr<TerminalPlatform> TerminalPlatform::Start() {
  return std::make_unique<TerminalPlatform>(Token{});
}

// The console shows the user's own screen again, as it was before the program started.
void TerminalPlatform::Finish() {
  if (!globals.active) return;
  state_->Render(Screen());
  RestoreTerminal();
}

std::uint8_t TerminalPlatform::ReadKey() {
  State& state = *state_;
  while (state.keys.empty()) {
    state.Prepare(Screen());
    if (!state.keys.empty()) break;
    state.Pump(SizePollMs);
  }
  const auto key = static_cast<std::uint8_t>(state.keys.front());
  state.keys.erase(0, 1);
  return key;
}

// Keys typed meanwhile are queued for ReadKey; the break key ends the program at once.
// A tone sounds for the delay's length (Beep waits for it; keys typed meanwhile wait in
// the console). A pause for a window that is too small stops the clock.
void TerminalPlatform::Delay(int milliseconds) {
  State& state = *state_;
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    deadline += state.Prepare(Screen());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const auto leftMs = static_cast<DWORD>(left.count());
    if (state.toneHertz > 0 && ::Beep(static_cast<DWORD>(state.toneHertz), leftMs)) continue;
    state.Pump(std::min(leftMs, SizePollMs));
  }
}

void TerminalPlatform::Sound(int hertz) {
  if (hertz > 0 && state_->toneHertz == 0) state_->Render(Screen());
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

std::size_t TerminalPlatform::MaxAvail() {
  return FreeMemory;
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
