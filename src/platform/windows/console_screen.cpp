#include "console_screen.h"

#include <algorithm>
#include <string>

#include "cp437.h"

namespace grocer {

namespace {

constexpr int Rows = ConsoleRows;
constexpr int Cols = ConsoleCols;
// The too-small notice, and the buffer beyond the program's screen: light grey on
// black, whatever colours the console has for its own text.
constexpr WORD BlankAttribute = 0x07;

}  // namespace

bool ConsoleScreen::Create() {
  buffer_ = Handle(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr));
  return buffer_.IsOpen();
}

std::optional<TerminalSize> ConsoleScreen::WindowSize() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(buffer_.Get(), &info)) return std::nullopt;
  return TerminalSize{.cols = info.srWindow.Right - info.srWindow.Left + 1,
                      .rows = info.srWindow.Bottom - info.srWindow.Top + 1};
}

// The buffer is the window, no smaller than the program's screen, and shows from its
// top-left cell: no scrollback to scroll the program's screen away. What a larger
// window shows beside the program's screen is blank.
void ConsoleScreen::Fit(TerminalSize window) {
  window_ = window;
  const COORD size{static_cast<SHORT>(std::max(window.cols, Cols)),
                   static_cast<SHORT>(std::max(window.rows, Rows))};
  ::SetConsoleScreenBufferSize(buffer_.Get(), size);
  const SMALL_RECT whole{0, 0, static_cast<SHORT>(window.cols - 1),
                         static_cast<SHORT>(window.rows - 1)};
  ::SetConsoleWindowInfo(buffer_.Get(), TRUE, &whole);
  Blank();
  redrawAll_ = true;
}

void ConsoleScreen::Blank() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(buffer_.Get(), &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(buffer_.Get(), L' ', cells, COORD{0, 0}, &done);
  ::FillConsoleOutputAttribute(buffer_.Get(), BlankAttribute, cells, COORD{0, 0}, &done);
}

void ConsoleScreen::ShowTooSmall(const std::string& notice) const {
  Blank();
  DWORD done = 0;
  const std::wstring text = WideName(notice);
  ::WriteConsoleOutputCharacterW(buffer_.Get(), text.c_str(), static_cast<DWORD>(text.size()),
                                 COORD{0, 0}, &done);
  ::SetConsoleCursorPosition(buffer_.Get(), COORD{static_cast<SHORT>(text.size()), 0});
}

void ConsoleScreen::Render(const Console& console) {
  if (!Fits(window_)) return;
  if (!redrawAll_ && console.Generation() == shownGeneration_) return;
  const CellGrid& cells = console.Cells();
  for (std::size_t row = 0; row < cells.size(); ++row)
    if (redrawAll_ || cells[row] != shown_[row]) DrawRow(static_cast<int>(row), cells[row]);
  shown_ = cells;
  shownGeneration_ = console.Generation();
  redrawAll_ = false;
  ::SetConsoleCursorPosition(
      buffer_.Get(), COORD{static_cast<SHORT>(std::clamp(console.CursorCol(), 1, Cols) - 1),
                           static_cast<SHORT>(std::clamp(console.CursorRow(), 1, Rows) - 1)});
}

// The attribute byte is the console's own: the same bits for the 16 colours and the 8
// backgrounds. Its blink bit would be a bright background here; the console cannot
// blink, so blinking text shows steady in its colours.
void ConsoleScreen::DrawRow(int row, const std::array<Cell, ConsoleCols>& cells) const {
  std::array<CHAR_INFO, ConsoleCols> line{};
  for (std::size_t col = 0; col < cells.size(); ++col) {
    line[col].Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cells[col].ch));
    line[col].Attributes = static_cast<WORD>(cells[col].attr & 0x7F);
  }
  SMALL_RECT area{0, static_cast<SHORT>(row), Cols - 1, static_cast<SHORT>(row)};
  ::WriteConsoleOutputW(buffer_.Get(), line.data(), COORD{Cols, 1}, COORD{0, 0}, &area);
}

}  // namespace grocer
