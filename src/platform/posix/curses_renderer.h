// The console's cells drawn on the terminal with ncursesw: changed cells only; code page
// 437 as Unicode in a UTF-8 locale, as ASCII elsewhere; the PC colours as colour pairs
// made as they are needed (bright colours as 8-15 where the terminal has 16, as bold
// otherwise), and the looks of a terminal without colours.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "console.h"

namespace grocer {

inline constexpr int ScreenRows = ConsoleRows;
inline constexpr int ScreenCols = ConsoleCols;

// Whether the terminal is large enough for the program's screen.
bool ScreenFits();

class CursesRenderer {
 public:
  // Once the screen is started: the colours and attributes the terminal has.
  void Start(bool utf8);
  // Brings the terminal up to date with the console, where the screen fits.
  void Render(const Console& console);
  // What the terminal shows is anyone's guess (a resize, a return from a stop): the
  // next Render draws every cell.
  void RedrawAll() { redrawAll_ = true; }

 private:
  struct Look {
    attr_t attrs;
    short pair;
  };

  void DrawCell(int row, int col, Cell cell);
  Look LookOf(std::uint8_t attr);
  short PairFor(short foreground, short background);

  bool utf8_ = true;
  bool colors_ = false;
  attr_t monochromeAttrs_ = A_NORMAL;  // the video attributes the terminal has
  bool sixteenColors_ = false;
  std::map<std::pair<short, short>, short> pairs_;
  short nextPair_ = 1;
  std::array<std::optional<Look>, 256> looks_{};

  CellGrid shown_{};
  std::uint64_t shownGeneration_ = 0;
  bool redrawAll_ = true;
};

}  // namespace grocer
