// When a platform draws, the same for every platform (each side's terminal and the
// headless one for tests): what the program put on the console is drawn before every
// wait that blocks (a key read, a delay, a wait for another copy's lock), before the bell
// rings, and before the printer gets the first byte of a listing, and at no other time.
// A platform supplies only how it draws, waits, sounds and prints.
#pragma once

#include <cstdint>

#include "platform.h"

namespace grocer {

class DrawingPlatform : public Platform {
 public:
  // Draws while no key is waiting: keys typed ahead are handed out without drawing in
  // between, and a wait that ends without a key (a new size, a return from a stop) draws
  // again before the next wait.
  std::uint8_t ReadKey() override;
  void Delay(int milliseconds) final;
  // Test platforms may stand in for the whole wait, another copy's save included.
  void WaitForOtherCopy(int milliseconds) override;
  // The bell belongs to what is on the screen: drawn first when a tone starts.
  void Sound(int hertz) final;
  void NoSound() final;
  // The listing's screen (PRINTING) shows while the printer, which may be slow, prints.
  void PrinterFlush() final;

 protected:
  // Brings what the user sees up to date with the console.
  virtual void Draw() = 0;
  // A key taken in and not handed out yet.
  virtual bool KeyReady() = 0;
  // Waits for keys to come in, or for a reason to draw again.
  virtual void WaitForKeys() = 0;
  virtual std::uint8_t TakeKey() = 0;
  // The wait of a delay, the screen already drawn.
  virtual void Pause(int milliseconds) = 0;
  // The wait for another copy's lock, the screen already drawn: really waited.
  virtual void WaitWhileLocked(int milliseconds) { Pause(milliseconds); }
  // A tone of hertz starts (starts: none sounded), changes, or stops (0).
  virtual void Tone(int hertz, bool starts) = 0;
  // What PrinterWrite buffered goes to the printer.
  virtual void SendToPrinter() = 0;

 private:
  int toneHertz_ = 0;
};

}  // namespace grocer
