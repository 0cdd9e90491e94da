// A platform without a terminal, for tests: keys come from a script, delays and tones
// are recorded instead of waited and sounded, the date is fixed, the printer is a string.
// It draws when every platform draws (drawing_platform.h), and what it drew is what the
// tests see: a screen the program never drew shows in no record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "drawing_platform.h"

namespace grocer {

// Raised when the program wants a key the script does not have: a test that ran out
// of keys fails instead of hanging.
class KeyScriptExhausted : public std::runtime_error {
 public:
  KeyScriptExhausted() : std::runtime_error("the key script ran out") {}
};

// Key script notation: plain characters stand for themselves; names in angle brackets
// stand for keys (the names of keys.h): <F1>..<F10>, <Home>, <End>, <Up>, <Down>,
// <Left>, <Right>, <PgUp>, <PgDn>, <Ins>, <Del>, <Enter>, <Esc>, <BS>, <Tab>, <lt> (a
// "<"), <Alt-X>. Extended keys become 0 followed by their scan code.
std::string KeyScript(std::string_view notation);
// The notation of a key byte sequence, for failure messages; KeyScript turns it back
// into the same bytes.
std::string KeyScriptNotation(std::string_view keys);

struct ToneEvent {
  int hertz;  // 0 for silence
  int atMilliseconds;
};

class HeadlessPlatform : public DrawingPlatform {
 public:
  explicit HeadlessPlatform(std::string keys = {}, Date today = Date{1987, 10, 14});

  Date Today() override { return today_; }
  std::size_t MaxAvail() override { return maxAvail_; }
  void OpenPrinter() override {}
  void PrinterWrite(std::string_view text) override { printerBuffer_ += text; }

  void AddKeys(std::string_view keys) { keys_ += keys; }
  std::size_t KeysLeft() const { return keys_.size() - nextKey_; }
  void SetMaxAvail(std::size_t bytes) { maxAvail_ = bytes; }
  void SetToday(Date today) { today_ = today; }
  // The screen drawn is copied at every draw unless this is turned off, for long runs
  // (benchmarks) where the copies would cost more than the program.
  void SetScreenRecording(bool on) { recordScreens_ = on; }

  // What the program left behind.
  const std::vector<int>& Delays() const { return delays_; }
  const std::vector<ToneEvent>& Tones() const { return tones_; }
  const std::string& Printed() const { return printed_; }
  // The screen last drawn when each key was read and each delay began, and when each
  // printer flush sent the printer its first byte, in order.
  const std::vector<CellGrid>& GridsAtKeys() const { return gridsAtKeys_; }
  const std::vector<CellGrid>& GridsAtDelays() const { return gridsAtDelays_; }
  const std::vector<CellGrid>& DrawnAtPrinterFlushes() const { return drawnAtPrinterFlushes_; }
  int ElapsedMilliseconds() const { return elapsed_; }

 protected:
  void Draw() override;
  bool KeyReady() override { return keyTaken_; }
  // Takes the script's next key; running out of keys throws KeyScriptExhausted.
  void WaitForKeys() override;
  std::uint8_t TakeKey() override;
  void Pause(int milliseconds) override;
  void WaitWhileLocked(int milliseconds) override;
  void Tone(int hertz, bool starts) override;
  void SendToPrinter() override;

 private:
  std::string keys_;
  std::size_t nextKey_ = 0;
  bool keyTaken_ = false;
  Date today_;
  std::size_t maxAvail_ = std::size_t{640} * 1024;
  std::vector<int> delays_;
  std::vector<ToneEvent> tones_;
  std::string printerBuffer_;
  std::string printed_;
  CellGrid drawn_{};  // what the last draw showed
  std::vector<CellGrid> gridsAtKeys_;
  std::vector<CellGrid> gridsAtDelays_;
  std::vector<CellGrid> drawnAtPrinterFlushes_;
  bool recordScreens_ = true;
  int elapsed_ = 0;
};

// The screen's rows as UTF-8 text, glyph for glyph (25 rows of 80 cells).
std::vector<std::string> ScreenRowsText(const CellGrid& cells);
inline std::vector<std::string> ScreenRowsText(const Console& console) {
  return ScreenRowsText(console.Cells());
}
// One row, columns first..last (1-based), as UTF-8.
std::string ScreenText(const Console& console, int row, int first = 1, int last = ConsoleCols);

}  // namespace grocer
