// The real platform, one for each system the build is for: the console rendered to a
// terminal through ncursesw with keys decoded from the terminal's byte sequences (POSIX),
// or to the Windows console's own cell grid with keys from its key events (Windows); the
// keys in the PC keyboard model, the system clock, the tone, and the printer LPT1.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "drawing_platform.h"

namespace grocer {

// The terminal cannot show the program's screen: standard input or output is not a
// terminal (a console on Windows), or the terminal cannot move the cursor. Raised by
// Start before the terminal is changed in any way; the message names what is missing.
class UnusableTerminal : public std::runtime_error {
 public:
  explicit UnusableTerminal(const std::string& what) : std::runtime_error(what) {}
};

class TerminalSide;

class TerminalPlatform : public DrawingPlatform {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Puts the terminal into the program's mode. The terminal is restored by the
  // destructor and by RestoreTerminal on every other way out. Throws UnusableTerminal
  // when standard input or output is not a terminal, no terminal description can be
  // loaded, or the terminal has no cursor addressing.
  static std::unique_ptr<TerminalPlatform> Start();
  // Only Start can make one (the token is private).
  explicit TerminalPlatform(Token /*unused*/);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // The normal end: clears the screen in the terminal's own colours and restores the
  // terminal with the cursor at the top-left, where the shell goes on wherever no
  // alternate screen hides the program's (the Linux console, vt100, GNU screen).
  void Finish();

  // ReadKey: the break key (Ctrl-C, and Ctrl-Break on Windows) throws ProgramExit{130};
  // a signal that ends the program, noticed in a wait, throws ProgramExit{128 + signal}
  // (the Windows console closing, 129). On POSIX the suspend key (Ctrl-Z) and SIGTSTP
  // stop the program with the terminal restored; it goes on in the same wait with the
  // screen drawn again. Neither is ever handed out as a key. A delay, and the wait for
  // another copy, keep the keys typed meanwhile, draw a resize, and end on the break key.
  Date Today() override;
  std::size_t MaxAvail() override;
  void OpenPrinter() override;
  void PrinterWrite(std::string_view text) override;
  // Drawn and waited as DrawingPlatform does, with a stop held over until a wait after
  // (TerminalSide::HoldStops): the program may hold another lock meanwhile.
  void WaitForOtherCopy(int milliseconds) override;

 private:
  void Draw() override;
  bool KeyReady() override;
  void WaitForKeys() override;
  std::uint8_t TakeKey() override;
  // A pause for a window that is too small, or for a suspension, stops the clock.
  void Pause(int milliseconds) override;

  void Tone(int hertz, bool starts) override;
  void SendToPrinter() override;

  std::unique_ptr<TerminalSide> side_;
};

// Where printed listings go on this system, in lines for the program's help.
std::string_view PrinterPlace();

// Puts the terminal back as it was before Start; safe to call any number of times, and
// before Start. Fatal signals use an async-signal-safe form of it of their own.
void RestoreTerminal();

}  // namespace grocer
