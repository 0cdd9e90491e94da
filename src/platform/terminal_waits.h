// The key and delay loops of the real terminal, the same on both sides, over the waits of
// a side's terminal state. Waits has:
//   Keys(): the keys decoded and not yet handed out (a std::string&);
//   Prepare(console): what every wait does first (the program ended if asked to, a
//     window too small sat out, the screen brought up to date); gives how long it sat
//     out, which a delay does not count;
//   WaitForInput(limit): waits up to limit milliseconds (nothing: no limit) for keys and
//     takes them in; gives how long the program was paused meanwhile (suspended).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "console.h"

namespace grocer {

using TerminalClock = std::chrono::steady_clock;

// The next key; the screen is brought up to date before each wait.
template <class Waits>
std::uint8_t ReadKeyThrough(Waits& waits, const Console& screen) {
  while (waits.Keys().empty()) {
    waits.Prepare(screen);
    if (!waits.Keys().empty()) break;
    waits.WaitForInput(std::nullopt);
  }
  std::string& keys = waits.Keys();
  const auto key = static_cast<std::uint8_t>(keys.front());
  keys.erase(0, 1);
  return key;
}

// Keys typed meanwhile are queued for ReadKeyThrough; the break key ends the program at
// once. A pause for a window that is too small, or for a suspension, stops the clock.
template <class Waits>
void DelayThrough(Waits& waits, const Console& screen, int milliseconds) {
  auto deadline = TerminalClock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    deadline += waits.Prepare(screen);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TerminalClock::now());
    if (left.count() <= 0) return;
    deadline += waits.WaitForInput(static_cast<int>(left.count()));
  }
}

}  // namespace grocer
