// The program's own screen buffer in the Windows console: as large as the window and no
// smaller than the program's screen, shown from its top-left cell; the console grid
// written row by row with the console's cell-output call, changed rows only, with the PC
// attribute byte as the console's own; the "needs 80x25" notice.
#pragma once

#include <array>
#include <cstdint>

#include "console.h"
#include "win32.h"

namespace grocer {

class ConsoleScreen {
 public:
  // Makes the screen buffer; false when the console has no room for it.
  bool Create();
  HANDLE Buffer() const { return buffer_.Get(); }

  // True when the window's size changed since it was last looked at (or a size event
  // was noted).
  bool CheckSize();
  void NoteSizeEvent() { sizeEvent_ = true; }
  // Fits the buffer to the window, blank, and draws every cell at the next Render.
  void Resized();
  bool Fits() const { return window_.X >= ConsoleCols && window_.Y >= ConsoleRows; }
  void ShowTooSmall() const;
  // Brings the buffer up to date with the console, where the window fits.
  void Render(const Console& console);

 private:
  void Blank() const;
  void DrawRow(int row, const std::array<Cell, ConsoleCols>& cells) const;

  Handle buffer_;
  COORD window_{};  // the size of the console's window on the buffer
  bool sizeEvent_ = false;
  CellGrid shown_{};
  std::uint64_t shownGeneration_ = 0;
  bool redrawAll_ = true;
};

}  // namespace grocer
