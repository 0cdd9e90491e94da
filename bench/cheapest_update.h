// The least an xterm-256color renderer sends to bring the terminal from one screen to the
// next: the glyphs of the changed cells, the cursor moves that reach them, the SGR
// sequences where the look differs from the terminal's, and erase sequences where cells
// turn blank. The sequences themselves are made, so that replaying them on a model of
// the terminal shows they draw the screen; the rules are in bench/README.md.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"

namespace grocer::bench {

// Where the next byte goes. After a glyph in the last column the cursor waits there:
// the next glyph goes to the start of the next row, anything else acts on the last column.
struct CursorPlace {
  int row = 1;
  int col = 1;
  bool pendingWrap = false;
};

// What the terminal is in between frames. An SGR part not known is not set.
struct TerminalState {
  CursorPlace cursor;
  std::optional<int> foreground;  // the attribute's bits 0-3
  std::optional<int> background;  // bits 4-6
  std::optional<bool> blink;      // bit 7
};

struct UpdateBytes {
  std::size_t glyphs = 0;
  std::size_t moves = 0;
  std::size_t attributes = 0;
  std::size_t erases = 0;

  std::size_t Total() const { return glyphs + moves + attributes + erases; }
  UpdateBytes& operator+=(const UpdateBytes& other);
};

// The bytes of an update, and how many of them are of each part.
struct Update {
  enum class Part { Glyph, Move, Attribute, Erase };

  UpdateBytes bytes;
  std::string sent;

  void Send(Part part, std::string_view sequence);
  std::size_t Total() const { return sent.size(); }
  Update& operator+=(const Update& other);
};

// The update from before (nothing: the terminal's screen is not known) to after, ending
// with the cursor on the program's cursor cell. state is the terminal's before and after.
Update CheapestUpdate(const CellGrid* before, const CellGrid& after, int cursorRow, int cursorCol,
                      TerminalState& state);

// What REP (ESC [ n b, which repeats the glyph before it) would save on the runs of one
// glyph in sent: the floor leaves it out, for ncurses sends it only for one-byte glyphs.
std::size_t RepeatSavings(std::string_view sent);

// SGR 0, as a renderer that gives the terminal back its own look after every frame sends
// it; nothing when the terminal has that look already.
std::string ReturnToOwnLook(TerminalState& state);

}  // namespace grocer::bench
