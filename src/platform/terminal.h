// The real platform: the console rendered to a terminal through ncursesw, keys decoded
// from the terminal's byte sequences into the PC keyboard model, the system clock, the
// terminal bell, and the printer file LPT1.
#pragma once

#include <memory>

#include "platform.h"

namespace grocer {

class TerminalPlatform : public Platform {
 public:
  // Puts the terminal into the program's mode. The terminal is restored by the
  // destructor and by RestoreTerminal on every other way out.
  static std::unique_ptr<TerminalPlatform> Start();
  ~TerminalPlatform() override;

  std::uint8_t ReadKey() override;
  void Delay(int milliseconds) override;
  void Sound(int hertz) override;
  void NoSound() override;
  Date Today() override;
  std::size_t MaxAvail() override;
  void OpenPrinter() override;
  void PrinterWrite(std::string_view text) override;
  void PrinterFlush() override;

  struct State;

 private:
  TerminalPlatform();
  std::unique_ptr<State> state_;
};

// Puts the terminal back as it was before Start; safe to call any number of times and
// from a fatal signal handler.
void RestoreTerminal();

}  // namespace grocer
