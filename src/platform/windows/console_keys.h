// The Windows console's key events in the PC keyboard model: an ordinary key as its
// code page 437 code, an extended key as 0 followed by its scan code, and nothing for
// what is no key of the model. A pure function of the event's fields, so it is tested
// from a table.
#pragma once

#include <string>

#include "win32.h"

namespace grocer {

// The fields of a console key event that tell which key it was.
struct ConsoleKeyEvent {
  bool keyDown = true;
  WORD repeatCount = 1;
  WORD virtualKey = 0;
  wchar_t character = 0;  // what the keyboard layout typed, dead keys applied
  DWORD controlKeys = 0;  // Alt, Ctrl, Shift, the lock keys, ENHANCED_KEY
};

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record);

// The keys the event stands for, as bytes of the key model: the key as often as it
// repeats. Alt with a letter is Alt+letter; Alt with the keypad's keys types a character
// by its number, which comes when Alt is released; AltGr and dead keys give the
// characters they type. Typed characters without a place in code page 437 are dropped,
// and so is a typed glyph whose code would be a control key's.
std::string TranslateKeyEvent(const ConsoleKeyEvent& event);

}  // namespace grocer
