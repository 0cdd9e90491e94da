/*
 * Passes text to the console, then sounds one tone for each bell it counted, so the whole text is
 * in place before the first tone.
 */
#include "crt.h"

#include <string>

namespace grocer {

namespace {
void SoundBells(int bells) {
  for (int i = 0; i < bells; ++i) {
    Sound(800);
    Delay(50);
    NoSound();
  }
}
}  // namespace

void Write(std::string_view text) {
  SoundBells(Crt().Write(text));
}

void WriteLn(std::string_view text) {
  SoundBells(Crt().WriteLine(text));
}

void WriteChar(char ch) {
  Write(std::string_view(&ch, 1));
}

void WriteRepeated(char ch, int count) {
  if (count > 0) Write(std::string(static_cast<std::size_t>(count), ch));
}

}  // namespace grocer
