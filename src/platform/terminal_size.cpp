/*
 * Words the too-small notice and decides whether a size reading is new.
 */
#include "terminal_size.h"

#include <algorithm>

namespace grocer {

std::string TooSmallNotice(TerminalSize now) {
  std::string notice = "Needs " + std::to_string(ConsoleCols) + "x" + std::to_string(ConsoleRows) +
                       " - now " + std::to_string(now.cols) + "x" + std::to_string(now.rows);
  // A negative width counts as 0 before the cast; 10 columns leave "Needs 80x2".
  notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(now.cols, 0))));
  return notice;
}

bool SizeWatch::Changed(TerminalSize now) {
  // Without known_, a first reading of 0x0 would pass for no change.
  if (known_ && now == size_) return false;
  known_ = true;
  size_ = now;
  return true;
}

}  // namespace grocer
