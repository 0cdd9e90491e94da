// The program's own screen buffer in the Windows console: as large as the window and no
// smaller than the program's screen, shown from its top-left cell; the console grid
// written row by row with the console's cell-output call, changed rows only, with the PC
// attribute byte as the console's own; the too-small notice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console.h"
#include "terminal_size.h"
#include "win32.h"

namespace grocer {

class ConsoleScreen {
 public:
  // Makes the screen buffer; false when the console has no room for it.
  bool Create();
  HANDLE Buffer() const { return buffer_.Get(); }

  // The size of the console's window on the buffer; nothing when the console cannot say.
  std::optional<TerminalSize> WindowSize() const;
  // Fits the buffer to a window of that size, blank, and draws every cell at the next
  // Render.
  void Fit(TerminalSize window);
  // The buffer blank but for the notice at its top-left.
  void ShowTooSmall(const std::string& notice) const;
  // Brings the buffer up to date with the console, where the window fits.
  void Render(const Console& console);

 private:
  void Blank() const;
  void DrawRow(int row, const std::array<Cell, ConsoleCols>& cells) const;

  Handle buffer_;
  TerminalSize window_;  // the window the buffer was fitted to
  CellGrid shown_{};
  std::uint64_t shownGeneration_ = 0;
  bool redrawAll_ = true;
};

}  // namespace grocer
