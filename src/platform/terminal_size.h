// What a change of the terminal's size is, and the notice while the terminal is too small
// for the program's screen: the same on every side. A side's size event (SIGWINCH, the
// console's buffer-size event) says only that the size may have changed; the size it
// then reads decides.
#pragma once

#include <chrono>
#include <string>

#include "console.h"

namespace grocer {

// The clock of the real terminal's waits.
using TerminalClock = std::chrono::steady_clock;

struct TerminalSize {
  int cols = 0;
  int rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

inline bool Fits(TerminalSize size) {
  return size.cols >= ConsoleCols && size.rows >= ConsoleRows;
}

// "Needs 80x25 - now 80x24", cut to the terminal's width.
std::string TooSmallNotice(TerminalSize now);

// The size the screen was last fitted to.
class SizeWatch {
 public:
  // Whether the size read now differs from the one the screen was fitted to (the first
  // size read always does); the screen is fitted to it from now on. The same size again
  // is no change, however many events came: nothing is drawn for it.
  bool Changed(TerminalSize now);
  TerminalSize Size() const { return size_; }
  bool Fits() const { return grocer::Fits(size_); }

 private:
  TerminalSize size_;
  bool known_ = false;
};

// Sits out a terminal too small for the screen; gives how long it took. The notice is
// shown, and shown again only when the terminal was drawn over meanwhile (a new size, a
// return from a stop). Side has:
//   Fits(): whether the terminal is large enough now;
//   ShowTooSmall(): the screen blank but for TooSmallNotice;
//   WaitWhileTooSmall(): one wait, keys typed meanwhile thrown away (the break key and
//     signals that end the program still end it); gives whether the terminal was drawn
//     over.
template <class Side>
TerminalClock::duration SitOutTooSmall(Side& side) {
  if (side.Fits()) return {};
  const auto start = TerminalClock::now();
  side.ShowTooSmall();
  while (!side.Fits())
    if (side.WaitWhileTooSmall() && !side.Fits()) side.ShowTooSmall();
  return TerminalClock::now() - start;
}

}  // namespace grocer
