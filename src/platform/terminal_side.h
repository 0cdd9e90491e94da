// What each side's real terminal does with its system's calls (posix/terminal.cpp,
// windows/terminal.cpp). The rules over them are shared: when to draw
// (drawing_platform.h), how long a delay lasts and what the platform forwards
// (terminal_platform.cpp), what a size change is and the too-small notice
// (terminal_size.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"
#include "terminal_size.h"

namespace grocer {

class TerminalSide {
 public:
  // Waits the given milliseconds, as a delay does.
  using Pause = std::function<void(int milliseconds)>;

  TerminalSide() = default;
  virtual ~TerminalSide() = default;
  TerminalSide(const TerminalSide&) = delete;
  TerminalSide& operator=(const TerminalSide&) = delete;

  // Everything a blocking wait does first: the program ended if something asked it to
  // end, a new size fitted (SizeWatch), a terminal too small sat out (SitOutTooSmall),
  // the console's changed cells drawn. Gives how long it sat out, which a delay does not
  // count.
  virtual TerminalClock::duration Prepare(const Console& console) = 0;
  // Waits up to limitMs milliseconds (nothing: no limit) for keys and takes them in;
  // gives how long the program was stopped meanwhile (suspended), which a delay does
  // not count either.
  virtual TerminalClock::duration WaitForInput(std::optional<int> limitMs) = 0;
  // The keys taken in and not handed out yet.
  virtual std::string& Keys() = 0;
  // A tone starts (starts), changes or stops (hertz 0): the terminal's bell, or the
  // console's tone during the delays that follow.
  virtual void Tone(int hertz, bool starts) = 0;
  virtual Date Today() = 0;
  virtual void OpenPrinter() = 0;
  virtual void PrinterWrite(std::string_view text) = 0;
  virtual void PrinterFlush(const Pause& pause) = 0;
  // The normal end (TerminalPlatform::Finish).
  virtual void Finish(const Console& console) = 0;
  // While held, a stop asked for (the suspend key, SIGTSTP) waits for the first wait
  // after: the program waits for another copy's lock only while it may hold another
  // lock itself, and a stopped program must hold none.
  virtual void HoldStops(bool /*held*/) {}
};

// The side of the system the build is for, started; throws UnusableTerminal.
std::unique_ptr<TerminalSide> StartTerminalSide();

}  // namespace grocer
