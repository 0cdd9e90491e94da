// The PC keyboard model in one place: the scan codes of the extended keys, the key codes
// the program compares against (an ordinary key's code, 256 plus an extended key's scan
// code), the scan codes of the letter keys for Alt+letter, and the key names of the
// tests' key scripts. The decoder, the headless platform and every reader of keys use
// these and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grocer {

// clang-format off
enum ScanCode : std::uint8_t {
  ScanF1 = 59, ScanF2 = 60, ScanF3 = 61, ScanF4 = 62, ScanF5 = 63,
  ScanF6 = 64, ScanF7 = 65, ScanF8 = 66, ScanF9 = 67, ScanF10 = 68,
  ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanLeft = 75, ScanRight = 77,
  ScanEnd = 79, ScanDown = 80, ScanPgDn = 81, ScanIns = 82, ScanDel = 83,
};
// clang-format on

// Codes of the ordinary keys with a meaning of their own.
inline constexpr std::uint8_t NulByte = 0;   // the prefix of an extended key, never a key
inline constexpr std::uint8_t BreakKey = 3;  // Ctrl-C
inline constexpr std::uint8_t BackspaceKey = 8;
inline constexpr std::uint8_t TabKey = 9;
inline constexpr std::uint8_t EnterKey = 13;
inline constexpr std::uint8_t SuspendKey = 26;  // Ctrl-Z
inline constexpr std::uint8_t EscKey = 27;

inline constexpr int ExtendedKeyBase = 256;

// A key as a number: an ordinary key's code, or 256 plus the scan code of an extended key.
enum KeyCode : int {
  KeyBackspace = BackspaceKey,
  KeyEnter = EnterKey,
  KeyEsc = EscKey,
  KeyF1 = ExtendedKeyBase + ScanF1,
  KeyHome = ExtendedKeyBase + ScanHome,
  KeyUp = ExtendedKeyBase + ScanUp,
  KeyPgUp = ExtendedKeyBase + ScanPgUp,
  KeyLeft = ExtendedKeyBase + ScanLeft,
  KeyRight = ExtendedKeyBase + ScanRight,
  KeyEnd = ExtendedKeyBase + ScanEnd,
  KeyDown = ExtendedKeyBase + ScanDown,
  KeyPgDn = ExtendedKeyBase + ScanPgDn,
  KeyIns = ExtendedKeyBase + ScanIns,
  KeyDel = ExtendedKeyBase + ScanDel,
};

// Scan codes of the letter keys a..z, for Alt+letter.
inline constexpr std::array<std::uint8_t, 26> LetterScanCodes = {
    0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c,
};

// The scan code of Alt with a letter of either case; nothing for other characters.
constexpr std::optional<std::uint8_t> AltScanCode(char letter) {
  const char lower =
      letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (lower < 'a' || lower > 'z') return std::nullopt;
  return LetterScanCodes[static_cast<std::size_t>(lower - 'a')];
}

// The capital letter whose Alt combination has this scan code, if there is one.
constexpr std::optional<char> AltLetter(std::uint8_t scanCode) {
  for (std::size_t i = 0; i < LetterScanCodes.size(); ++i)
    if (LetterScanCodes[i] == scanCode) return static_cast<char>('A' + i);
  return std::nullopt;
}

// An extended key as the keyboard delivers it: 0, then the scan code.
inline std::string ExtendedKeyBytes(std::uint8_t scanCode) {
  return std::string{static_cast<char>(NulByte), static_cast<char>(scanCode)};
}

// The names of keys in key scripts (<F1>, <PgDn>, <Esc>...): an extended key by its scan
// code, an ordinary key by its code. Alt+letter is named <Alt-X>.
struct KeyName {
  std::string_view name;
  bool extended;
  std::uint8_t code;
};

inline constexpr std::array<KeyName, 24> KeyNames = {{
    {"F1", true, ScanF1},     {"F2", true, ScanF2},        {"F3", true, ScanF3},
    {"F4", true, ScanF4},     {"F5", true, ScanF5},        {"F6", true, ScanF6},
    {"F7", true, ScanF7},     {"F8", true, ScanF8},        {"F9", true, ScanF9},
    {"F10", true, ScanF10},   {"Home", true, ScanHome},    {"Up", true, ScanUp},
    {"PgUp", true, ScanPgUp}, {"Left", true, ScanLeft},    {"Right", true, ScanRight},
    {"End", true, ScanEnd},   {"Down", true, ScanDown},    {"PgDn", true, ScanPgDn},
    {"Ins", true, ScanIns},   {"Del", true, ScanDel},      {"Enter", false, EnterKey},
    {"Esc", false, EscKey},   {"BS", false, BackspaceKey}, {"Tab", false, TabKey},
}};

// "<" in a key script, which would otherwise open a name.
inline constexpr std::string_view LessThanName = "lt";
inline constexpr std::string_view AltPrefix = "Alt-";

}  // namespace grocer
