#include "console_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "cp437.h"
#include "keys.h"

namespace grocer {

namespace {

struct ExtendedKey {
  WORD virtualKey;
  std::uint8_t scanCode;
};

constexpr std::array<ExtendedKey, 20> ExtendedKeys = {{
    {VK_F1, ScanF1},      {VK_F2, ScanF2},     {VK_F3, ScanF3},       {VK_F4, ScanF4},
    {VK_F5, ScanF5},      {VK_F6, ScanF6},     {VK_F7, ScanF7},       {VK_F8, ScanF8},
    {VK_F9, ScanF9},      {VK_F10, ScanF10},   {VK_HOME, ScanHome},   {VK_UP, ScanUp},
    {VK_PRIOR, ScanPgUp}, {VK_LEFT, ScanLeft}, {VK_RIGHT, ScanRight}, {VK_END, ScanEnd},
    {VK_DOWN, ScanDown},  {VK_NEXT, ScanPgDn}, {VK_INSERT, ScanIns},  {VK_DELETE, ScanDel},
}};

constexpr DWORD AnyAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD AnyCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// Alt without Ctrl: AltGr is Ctrl and Alt together, and types characters.
bool AltAlone(DWORD controlKeys) {
  return (controlKeys & AnyAlt) != 0 && (controlKeys & AnyCtrl) == 0;
}

// The keys of the numeric keypad, either way Num Lock has them: with Alt they type a
// character by its number, and are never the keys they show.
bool IsKeypadKey(const ConsoleKeyEvent& event) {
  if (event.virtualKey >= VK_NUMPAD0 && event.virtualKey <= VK_NUMPAD9) return true;
  if ((event.controlKeys & ENHANCED_KEY) != 0) return false;  // the grey keys
  switch (event.virtualKey) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
      return true;
    default:
      return false;
  }
}

std::optional<std::uint8_t> ScanCodeOf(WORD virtualKey) {
  for (const auto& key : ExtendedKeys)
    if (key.virtualKey == virtualKey) return key.scanCode;
  return std::nullopt;
}

// A typed character: a control code as it is (Ctrl with a letter), anything else by its
// place in code page 437. NUL (Ctrl-@, Ctrl-Space, a dead key's own event) is no key.
std::string Typed(wchar_t character) {
  const auto code = static_cast<char32_t>(character);
  if (code == 0 || code == 0x7F) return {};
  if (code < 0x20) return std::string(1, static_cast<char>(code));
  const auto cp437 = UnicodeToCp437(code);
  if (!cp437 || *cp437 < 0x20 || *cp437 == 0x7F) return {};
  return std::string(1, static_cast<char>(*cp437));
}

std::string OneKey(const ConsoleKeyEvent& event) {
  if (!event.keyDown) return event.virtualKey == VK_MENU ? Typed(event.character) : std::string();
  const bool altAlone = AltAlone(event.controlKeys);
  if (altAlone && IsKeypadKey(event)) return {};
  if (const auto scanCode = ScanCodeOf(event.virtualKey)) return ExtendedKeyBytes(*scanCode);
  switch (event.virtualKey) {
    case VK_RETURN:
      return std::string(1, static_cast<char>(EnterKey));
    case VK_BACK:
      return std::string(1, static_cast<char>(BackspaceKey));
    case VK_ESCAPE:
      return std::string(1, static_cast<char>(EscKey));
    case VK_TAB:  // Shift-Tab has a code of its own on the PC, not the model's
      return (event.controlKeys & SHIFT_PRESSED) != 0 ? std::string()
                                                      : std::string(1, static_cast<char>(TabKey));
    case VK_CANCEL:  // Ctrl-Break
      return std::string(1, static_cast<char>(BreakKey));
    default:
      break;
  }
  if (altAlone) {
    if (event.virtualKey < 'A' || event.virtualKey > 'Z') return {};
    return ExtendedKeyBytes(*AltScanCode(static_cast<char>(event.virtualKey)));
  }
  return Typed(event.character);
}

}  // namespace

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != FALSE, record.wRepeatCount, record.wVirtualKeyCode,
          record.uChar.UnicodeChar, record.dwControlKeyState};
}

std::string TranslateKeyEvent(const ConsoleKeyEvent& event) {
  const std::string key = OneKey(event);
  std::string keys;
  for (WORD i = 0; i < std::max<WORD>(event.repeatCount, 1); ++i)
    keys += key;
  return keys;
}

}  // namespace grocer
