/*
 * Fixes the order of drawing and waiting, and leaves the work itself to the virtual steps of the
 * derived platform.
 */
#include "drawing_platform.h"

#include <algorithm>

namespace grocer {

std::uint8_t DrawingPlatform::ReadKey() {
  while (!KeyReady()) {
    Draw();
    if (KeyReady()) break;  // decided while drawing (an Esc held back, say)
    WaitForKeys();
  }
  return TakeKey();
}

void DrawingPlatform::Delay(int milliseconds) {
  Draw();
  Pause(milliseconds);
}

void DrawingPlatform::WaitForOtherCopy(int milliseconds) {
  Draw();
  WaitWhileLocked(milliseconds);
}

void DrawingPlatform::Sound(int hertz) {
  // Sound(440) and then Sound(880) draws once, since the tone only changes; after NoSound the next
  // tone draws again.
  const bool starts = hertz > 0 && toneHertz_ == 0;
  if (starts) Draw();
  toneHertz_ = std::max(hertz, 0);
  Tone(hertz, starts);
}

void DrawingPlatform::NoSound() {
  toneHertz_ = 0;
  Tone(0, false);
}

void DrawingPlatform::PrinterFlush() {
  Draw();
  SendToPrinter();
}

}  // namespace grocer
