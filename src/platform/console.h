// The in-memory 80x25 text console: the one source of truth for what the screen shows.
// Follows the rules of the PC text console the program was written for: a current text
// window that clips and offsets output, a cursor relative to it, a current attribute, and
// "write" that wraps at the window's right edge and scrolls at its bottom.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace grocer {

inline constexpr int ConsoleCols = 80;
inline constexpr int ConsoleRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using CellGrid = std::array<std::array<Cell, ConsoleCols>, ConsoleRows>;

// An absolute rectangle of the screen, 1-based and inclusive.
struct Rect {
  int left = 1;
  int top = 1;
  int right = ConsoleCols;
  int bottom = ConsoleRows;
};

// A cell's place, 1-based: absolute, or relative to the text window where a function
// says so.
struct Position {
  int col = 1;
  int row = 1;
};

enum class ScrollDirection { Up, Down };

class Console {
 public:
  Console() { Reset(); }

  // Whole-screen window, attribute 7, blank screen, cursor home.
  void Reset();

  // Text window in absolute coordinates; ignored when it does not fit the screen.
  // The cursor goes to the window's top-left cell.
  void SetWindow(Rect area);
  Rect Window() const { return window_; }

  // Cursor, relative to the text window; GotoXY outside the window is ignored.
  void GotoXY(Position at);
  int WhereX() const { return cursorCol_ - window_.left + 1; }
  int WhereY() const { return cursorRow_ - window_.top + 1; }
  // Absolute cursor cell, for the renderer.
  int CursorCol() const { return cursorCol_; }
  int CursorRow() const { return cursorRow_; }

  // Attribute: foreground bits 0-3, background bits 4-6, blink bit 7.
  void SetTextColor(int color);
  void SetTextBackground(int color);
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t TextAttr() const { return attr_; }

  void ClearScreen();
  void ClearToEndOfLine();
  // Writes bytes as the console does: CR, LF, backspace and bell are controls, every
  // other byte is a glyph. Returns the number of bells met, for the caller to sound.
  int Write(std::string_view text);
  int WriteLine(std::string_view text);  // text, then CR LF
  // Writes glyphs up to the window's right edge and drops the rest: no wrap, no scroll.
  // The cursor stays after the last glyph, or on the edge's cell when it reached it.
  void WriteClipped(std::string_view glyphs);

  // Scrolls an absolute rectangle by one line, filling the freed line with blanks in
  // attr. Cursor and window are unchanged.
  void ScrollRect(ScrollDirection direction, Rect rect, std::uint8_t attr);

  const CellGrid& Cells() const { return cells_; }
  // The cell at an absolute (column, row), 1-based; off the screen is a fault.
  const Cell& At(int col, int row) const {
    return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
  }
  // Bumped on every change of cells or cursor, so a renderer can skip idle frames.
  std::uint64_t Generation() const { return generation_; }

 private:
  Cell& CellAt(int col, int row) {
    return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
  }
  void PutGlyph(std::uint8_t ch);
  void LineFeed();
  void ScrollWindowUp();
  // Blanks in attr over an absolute area.
  void Fill(Rect area, std::uint8_t attr);

  CellGrid cells_{};
  Rect window_{};
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  std::uint8_t attr_ = 7;
  std::uint64_t generation_ = 0;
};

}  // namespace grocer
