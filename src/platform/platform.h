// The seam between the program and the machine. The program reaches the console,
// keyboard, clock, sound and printer only through the installed Platform, so tests can
// install a headless one and the program cannot tell the difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console.h"

namespace grocer {

struct Date {
  int year = 1987;
  int month = 1;
  int day = 1;
};

class Platform {
 public:
  virtual ~Platform() = default;

  Console& Screen() { return console_; }
  const Console& Screen() const { return console_; }

  // One key in the PC keyboard model: an ordinary key gives its CP437 code, an extended
  // key gives 0 and then, at the next call, its scan code. The screen is brought up to
  // date before the wait.
  virtual std::uint8_t ReadKey() = 0;
  // A pause in milliseconds; the screen is brought up to date first.
  virtual void Delay(int milliseconds) = 0;
  // A wait while another copy of the program holds a file: really waited on every
  // platform, tests' included, and not ended by a signal that does not end the program.
  // The terminal keeps the screen up to date meanwhile and ends the program on the break
  // key. The default sleeps.
  virtual void WaitForOtherCopy(int milliseconds);
  // Starts a tone of the given frequency; it sounds until NoSound.
  virtual void Sound(int hertz) = 0;
  virtual void NoSound() = 0;
  virtual Date Today() = 0;
  // The largest block of memory the program could still obtain.
  virtual std::size_t MaxAvail() = 0;
  // Opens the printer device for the whole run. A printer out of reach (switched off,
  // no spooler) stops nothing here: printing to it is run-time error 160. Any other
  // failure is a run-time error.
  virtual void OpenPrinter() = 0;
  // The printer device: text is buffered and written out by PrinterFlush, which each
  // listing calls when it ends; the screen is brought up to date before the printer
  // gets the first byte. A failure is run-time error 160.
  virtual void PrinterWrite(std::string_view text) = 0;
  virtual void PrinterFlush() = 0;

 private:
  Console console_;
};

// The platform the program runs on; installed once at start-up (tests install their own).
Platform& CurrentPlatform();
void InstallPlatform(Platform& platform);
void UninstallPlatform();
// WaitForOtherCopy of the installed platform; a plain sleep when none is installed (the
// file layer's own tests).
void PauseForOtherCopy(int milliseconds);

}  // namespace grocer
