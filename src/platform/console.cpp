/*
 * Turns the program's text output into cells of a grid in memory, with the cursor kept in absolute
 * coordinates. Glyphs pass from Write through PutGlyph, which calls LineFeed at the right edge,
 * and a line feed on the window's bottom row ends in ScrollRect. Calls that change cells or cursor
 * raise the generation, which tells a renderer that there is something to draw.
 */
#include "console.h"

namespace grocer {

namespace {
constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeedChar = 10;
constexpr std::uint8_t CarriageReturn = 13;

// One row of a rectangle, its columns kept.
Rect RowOf(Rect rect, int row) {
  rect.top = row;
  rect.bottom = row;
  return rect;
}
}  // namespace

void Console::Reset() {
  window_ = Rect{};
  attr_ = 7;
  for (auto& row : cells_)
    row.fill(Cell{' ', 7});
  cursorCol_ = 1;
  cursorRow_ = 1;
  ++generation_;
}

void Console::SetWindow(Rect area) {
  if (area.left < 1 || area.top < 1 || area.right > ConsoleCols || area.bottom > ConsoleRows)
    return;
  if (area.left > area.right || area.top > area.bottom) return;
  window_ = area;
  cursorCol_ = area.left;
  cursorRow_ = area.top;
  ++generation_;
}

// In a window whose left edge is 11, column 5 becomes absolute column 15. A refused move changes
// neither cursor nor generation.
void Console::GotoXY(Position at) {
  const int absCol = window_.left + at.col - 1;
  const int absRow = window_.top + at.row - 1;
  if (at.col < 1 || at.row < 1 || absCol > window_.right || absRow > window_.bottom) return;
  cursorCol_ = absCol;
  cursorRow_ = absRow;
  ++generation_;
}

// Keeps the background but sets blink anew: color 30 over attribute 7 gives 0x8E, and a later
// color below 16 clears the blink.
void Console::SetTextColor(int color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
}

// Foreground and blink stay: background 1 over 0x8E gives 0x9E.
void Console::SetTextBackground(int color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::Fill(Rect area, std::uint8_t attr) {
  for (int row = area.top; row <= area.bottom; ++row)
    for (int col = area.left; col <= area.right; ++col)
      CellAt(col, row) = Cell{' ', attr};
}

void Console::ClearScreen() {
  Fill(window_, attr_);
  cursorCol_ = window_.left;
  cursorRow_ = window_.top;
  ++generation_;
}

void Console::ClearToEndOfLine() {
  Fill(RowOf({.left = cursorCol_, .right = window_.right}, cursorRow_), attr_);
  ++generation_;
}

void Console::ScrollWindowUp() {
  ScrollRect(ScrollDirection::Up, window_, attr_);
}

void Console::LineFeed() {
  if (cursorRow_ < window_.bottom) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
}

// Wraps as soon as the right edge's cell is written, not at the next glyph, so a glyph in the
// window's bottom right cell scrolls it at once.
void Console::PutGlyph(std::uint8_t ch) {
  CellAt(cursorCol_, cursorRow_) = Cell{ch, attr_};
  if (cursorCol_ < window_.right) {
    ++cursorCol_;
  } else {
    cursorCol_ = window_.left;
    LineFeed();
  }
}

int Console::Write(std::string_view text) {
  int bells = 0;
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case Bell:
        ++bells;
        break;
      case Backspace:
        if (cursorCol_ > window_.left) --cursorCol_;
        break;
      case LineFeedChar:
        LineFeed();
        break;
      case CarriageReturn:
        cursorCol_ = window_.left;
        break;
      default:
        PutGlyph(ch);
    }
  }
  ++generation_;
  return bells;
}

int Console::WriteLine(std::string_view text) {
  return Write(text) + Write("\r\n");
}

void Console::WriteClipped(std::string_view glyphs) {
  for (const char c : glyphs) {
    CellAt(cursorCol_, cursorRow_) = Cell{static_cast<std::uint8_t>(c), attr_};
    // Tested before the cursor moves, so that it cannot leave the window.
    if (cursorCol_ == window_.right) break;
    ++cursorCol_;
  }
  ++generation_;
}

void Console::ScrollRect(ScrollDirection direction, Rect rect, std::uint8_t attr) {
  if (rect.left < 1 || rect.top < 1 || rect.right > ConsoleCols || rect.bottom > ConsoleRows ||
      rect.left > rect.right || rect.top > rect.bottom)
    return;
  auto copyRow = [&](int to, int from) {
    for (int col = rect.left; col <= rect.right; ++col)
      CellAt(col, to) = At(col, from);
  };
  if (direction == ScrollDirection::Up) {
    // Goes from the top down so that each row is read before it is overwritten; scrolling down
    // runs the other way for the same reason. A one-row rectangle copies nothing and is only
    // blanked.
    for (int row = rect.top; row < rect.bottom; ++row)
      copyRow(row, row + 1);
    Fill(RowOf(rect, rect.bottom), attr);
  } else {
    for (int row = rect.bottom; row > rect.top; --row)
      copyRow(row, row - 1);
    Fill(RowOf(rect, rect.top), attr);
  }
  ++generation_;
}

}  // namespace grocer
