/*
 * Turns made-up console events into keys and compares them, one table row at a time, with the keys
 * expected. TranslateKeyEvent returns a string of key bytes, and KeyScript makes the same bytes
 * from a readable notation. An empty expectation means that the event gives no key. The second
 * test covers the step before, in which KeyEventOf takes a ConsoleKeyEvent from the system's
 * KEY_EVENT_RECORD.
 */
#include "console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"

namespace grocer {
namespace {

constexpr DWORD LeftAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as left Ctrl with right Alt. The pair must be told from a plain Alt: with
// it Q types @, while right Alt alone with X gives Alt-X.
constexpr DWORD AltGr = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD Ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD Shift = SHIFT_PRESSED;
// Set for the separate cursor keys and clear for the keypad's, which share their virtual key
// codes. It matters under Alt: grey End stays End, but VK_NEXT without the flag is keypad 3, a
// digit of an Alt number, and gives nothing.
constexpr DWORD Grey = ENHANCED_KEY;
constexpr DWORD NumLock = NUMLOCK_ON;

struct Case {
  const char* what;
  ConsoleKeyEvent event;
  std::string keys;  // key script notation
};

// A character of 0 stands for a key that types none, such as F1 or an arrow.
ConsoleKeyEvent Down(WORD virtualKey, wchar_t character = 0, DWORD controlKeys = 0) {
  return {true, 1, virtualKey, character, controlKeys};
}

// A release gives nothing in the table except for VK_MENU with a character, which is how a number
// typed with Alt held arrives.
ConsoleKeyEvent Up(WORD virtualKey, wchar_t character = 0, DWORD controlKeys = 0) {
  return {false, 1, virtualKey, character, controlKeys};
}

// Changes its own copy of the event. A count of 0 is still one press: x with 0 gives x, with 3 it
// gives xxx.
ConsoleKeyEvent Repeated(ConsoleKeyEvent event, WORD count) {
  event.repeatCount = count;
  return event;
}

// Every key of the model from its console event, and what no key of the model is from
// its event: nothing, never another key.
TEST(ConsoleKeysTest, EachEventGivesItsKeyAndNoOther) {
  // Neither the virtual key nor the character is enough alone: 0x7F is Backspace when it comes
  // with VK_BACK and nothing with VK_PACKET. Characters go out in code page 437, so U+00E9 becomes
  // 0x82, but a glyph whose place there is a control code is dropped, or U+2190 would arrive as
  // 0x1B and act as Esc. Control characters made with Ctrl do pass, as 0x01 from Ctrl-A.
  const std::vector<Case> cases = {
      {"a letter", Down('A', L'a'), "a"},
      {"a capital", Down('A', L'A', Shift), "A"},
      {"Caps Lock", Down('A', L'A', CAPSLOCK_ON), "A"},
      {"a digit", Down('7', L'7'), "7"},
      {"the minus of the date", Down(VK_OEM_MINUS, L'-'), "-"},
      {"a blank", Down(VK_SPACE, L' '), " "},
      {"Enter", Down(VK_RETURN, L'\r'), "<Enter>"},
      {"the keypad's Enter", Down(VK_RETURN, L'\r', Grey), "<Enter>"},
      {"Backspace", Down(VK_BACK, L'\b'), "<BS>"},
      {"Ctrl-Backspace", Down(VK_BACK, 0x7F, Ctrl), "<BS>"},
      {"Esc", Down(VK_ESCAPE, 0x1B), "<Esc>"},
      {"Tab", Down(VK_TAB, L'\t'), "<Tab>"},
      {"Shift-Tab", Down(VK_TAB, L'\t', Shift), ""},
      {"F1", Down(VK_F1), "<F1>"},
      {"F2", Down(VK_F2), "<F2>"},
      {"F5", Down(VK_F5), "<F5>"},
      {"F10", Down(VK_F10), "<F10>"},
      {"Shift-F1", Down(VK_F1, 0, Shift), "<F1>"},
      {"F11", Down(VK_F11), ""},
      {"F12", Down(VK_F12), ""},
      {"grey Home", Down(VK_HOME, 0, Grey), "<Home>"},
      {"grey End", Down(VK_END, 0, Grey), "<End>"},
      {"grey PgUp", Down(VK_PRIOR, 0, Grey), "<PgUp>"},
      {"grey PgDn", Down(VK_NEXT, 0, Grey), "<PgDn>"},
      {"grey Up", Down(VK_UP, 0, Grey), "<Up>"},
      {"grey Down", Down(VK_DOWN, 0, Grey), "<Down>"},
      {"grey Left", Down(VK_LEFT, 0, Grey), "<Left>"},
      {"grey Right", Down(VK_RIGHT, 0, Grey), "<Right>"},
      {"grey Ins", Down(VK_INSERT, 0, Grey), "<Ins>"},
      {"grey Del", Down(VK_DELETE, 0, Grey), "<Del>"},
      {"Ctrl-Left", Down(VK_LEFT, 0, Grey | Ctrl), "<Left>"},
      {"Shift-Down", Down(VK_DOWN, 0, Grey | Shift), "<Down>"},
      {"Alt with grey End", Down(VK_END, 0, Grey | LeftAlt), "<End>"},
      {"keypad Home, Num Lock off", Down(VK_HOME), "<Home>"},
      {"keypad Del, Num Lock off", Down(VK_DELETE), "<Del>"},
      {"keypad PgDn, Num Lock off", Down(VK_NEXT), "<PgDn>"},
      {"keypad 5, Num Lock off", Down(VK_CLEAR), ""},
      {"keypad 7, Num Lock on", Down(VK_NUMPAD7, L'7', NumLock), "7"},
      {"keypad point, Num Lock on", Down(VK_DECIMAL, L'.', NumLock), "."},
      {"keypad minus", Down(VK_SUBTRACT, L'-'), "-"},
      {"keypad divide", Down(VK_DIVIDE, L'/', Grey), "/"},
      {"Alt-F", Down('F', L'f', LeftAlt), "<Alt-F>"},
      {"Alt-Shift-F", Down('F', L'F', LeftAlt | Shift), "<Alt-F>"},
      {"right Alt where it is no AltGr", Down('X', L'x', RIGHT_ALT_PRESSED), "<Alt-X>"},
      {"Alt-1", Down('1', L'1', LeftAlt), ""},
      {"Alt-minus", Down(VK_OEM_MINUS, L'-', LeftAlt), ""},
      {"AltGr-Q on a German keyboard", Down('Q', L'@', AltGr), "@"},
      {"AltGr-2 on a German keyboard", Down('2', L'\u00B2', AltGr), "\xFD"},
      {"AltGr-E, the euro sign", Down('E', L'\u20AC', AltGr), ""},
      {"AltGr where the key types nothing", Down('K', 0, AltGr), ""},
      {"a dead key", Down(VK_OEM_6, 0), ""},
      {"the letter after a dead acute", Down('E', L'\u00E9'), "\x82"},
      {"u with diaeresis", Down(VK_OEM_1, L'\u00FC'), "\x81"},
      {"sharp s", Down(VK_OEM_4, L'\u00DF'), "\xE1"},
      {"the pound sign", Down('3', L'\u00A3', Shift), "\x9C"},
      {"a typed arrow glyph, CP437's Esc", Down(VK_PACKET, L'\u2190'), ""},
      {"a typed smiley, CP437's Ctrl-A", Down(VK_PACKET, L'\u263A'), ""},
      {"a pasted A with diaeresis", Down(VK_PACKET, L'\u00C4'), "\x8E"},
      {"half of a character beyond the BMP", Down(VK_PACKET, 0xD83D), ""},
      {"a character without a place in CP437", Down(VK_PACKET, L'\u0416'), ""},
      {"DEL typed as a character", Down(VK_PACKET, 0x7F), ""},
      {"Ctrl-C, the break key", Down('C', 0x03, Ctrl), "\x03"},
      {"Ctrl-Break", Down(VK_CANCEL, 0x03, Ctrl | Grey), "\x03"},
      {"Ctrl-A", Down('A', 0x01, Ctrl), "\x01"},
      {"Ctrl-Z", Down('Z', 0x1A, Ctrl), "\x1A"},
      {"Ctrl-@", Down('2', 0, Ctrl | Shift), ""},
      {"Shift alone", Down(VK_SHIFT, 0, Shift), ""},
      {"Alt alone", Down(VK_MENU, 0, LeftAlt), ""},
      {"Num Lock", Down(VK_NUMLOCK, 0, Grey), ""},
      {"a key let go", Up('A', L'a'), ""},
      {"Enter let go", Up(VK_RETURN, L'\r'), ""},
      {"Alt with keypad 1, Num Lock on", Down(VK_NUMPAD1, 0, LeftAlt | NumLock), ""},
      {"Alt with keypad 3, Num Lock off", Down(VK_NEXT, 0, LeftAlt), ""},
      {"Alt with keypad 0, Num Lock off", Down(VK_INSERT, 0, LeftAlt), ""},
      {"Alt let go after its number", Up(VK_MENU, L'\u00E9'), "\x82"},
      {"Alt let go with no number", Up(VK_MENU, 0), ""},
      {"a held letter", Repeated(Down('X', L'x'), 3), "xxx"},
      {"a held Down", Repeated(Down(VK_DOWN, 0, Grey), 2), "<Down><Down>"},
      {"no repeat count", Repeated(Down('X', L'x'), 0), "x"},
  };
  for (const Case& c : cases) {
    const std::string keys = TranslateKeyEvent(c.event);
    // The message shows notation because control codes would not print readably.
    EXPECT_EQ(keys, KeyScript(c.keys)) << c.what << ": got " << KeyScriptNotation(keys);
  }
}

TEST(ConsoleKeysTest, TheRecordsFieldsAreTheEvents) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = TRUE;
  record.wRepeatCount = 2;
  // F1 with the character x is no real key press; the values differ so that one field taken for
  // another would show.
  record.wVirtualKeyCode = VK_F1;
  record.wVirtualScanCode = 0x3B;
  record.uChar.UnicodeChar = L'x';
  record.dwControlKeyState = SHIFT_PRESSED | NUMLOCK_ON;
  const ConsoleKeyEvent event = KeyEventOf(record);
  EXPECT_TRUE(event.keyDown);
  EXPECT_EQ(event.repeatCount, 2);
  EXPECT_EQ(event.virtualKey, VK_F1);
  EXPECT_EQ(event.character, L'x');
  EXPECT_EQ(event.controlKeys, SHIFT_PRESSED | NUMLOCK_ON);
  // The flag must come through, since a letter's release would otherwise type it a second time.
  record.bKeyDown = FALSE;
  EXPECT_FALSE(KeyEventOf(record).keyDown);
}

}  // namespace
}  // namespace grocer
