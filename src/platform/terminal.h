// The real platform: the console rendered to a terminal through ncursesw, keys decoded
// from the terminal's byte sequences into the PC keyboard model, the system clock, the
// terminal bell, and the printer file LPT1.
#pragma once

#include <memory>

#include "platform.h"

namespace grocer {

class TerminalPlatform : public Platform {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Puts the terminal into the program's mode. The terminal is restored by the
  // destructor and by RestoreTerminal on every other way out. Throws std::runtime_error
  // when standard input is not a terminal or no terminal description can be loaded.
  static std::unique_ptr<TerminalPlatform> Start();
  // Only Start can make one (the token is private).
  explicit TerminalPlatform(Token);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // The break key (Ctrl-C) throws ProgramExit{130}; a termination signal noticed in a
  // wait throws ProgramExit{128 + signal}.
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
  std::unique_ptr<State> state_;
};

// Puts the terminal back as it was before Start; safe to call any number of times, and
// before Start. Fatal signals use an async-signal-safe form of it of their own.
void RestoreTerminal();

}  // namespace grocer
