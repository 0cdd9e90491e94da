// A form of fields of every type, width and mode fed an arbitrary key stream: no field
// ever stores more than its width, the cursor stays within the window, and the form
// ends only on one of its exit keys.
#include <array>
#include <string>

#include "crt.h"
#include "fields.h"
#include "fuzz_support.h"
#include "headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grocer;
  // Four bytes of settings come first; the rest, perhaps none, is the key script.
  if (size < 4) return 0;
  HeadlessPlatform& platform = fuzzing::FreshPlatform();
  // Assigning into the object keeps its address, so the platform already installed is the one that
  // gets these keys.
  platform = HeadlessPlatform(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
  Window(Rect{.left = 13, .top = 3, .right = 65, .bottom = 22});
  // Setting bit 5 lifts control codes into the printable range: 0x07 becomes 0x27.
  SetFieldColors(14, 15, static_cast<char>(data[0] | 0x20),
                 (data[1] & 1) != 0 ? EscapeMode::EndsForm : EscapeMode::Ignored);
  constexpr std::array<FieldType, 3> types = {FieldType::AnyCharacter, FieldType::Number,
                                              FieldType::DeleteMark};
  constexpr std::array<FieldMode, 3> modes = {FieldMode::AsEdited, FieldMode::TrimmedOnLeaving,
                                              FieldMode::EmptiedWhenDefined};
  std::array<std::string, 6> texts;
  std::array<std::string, 6> originals;
  std::array<int, 6> widths{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Widths run from 1 to 40: with data[2] = 38, field 0 gets 39 and field 1 gets 1 + 45 % 40 =
    // 6.
    widths[i] = 1 + (data[2] + 7 * static_cast<int>(i)) % 40;
    // Lengths of 0 to 49 can exceed the width; originals lets the check below accept such a text
    // while it is unchanged.
    texts[i] = std::string(static_cast<std::size_t>((data[3] + i) % 50), 'a');
    originals[i] = texts[i];
    DefineField({.col = 1 + static_cast<int>(i), .row = static_cast<int>(i) + 1}, widths[i],
                modes[((data[3] >> 2) + i) % modes.size()], texts[i], types[i % types.size()]);
  }
  int key = 0;
  try {
    // Only an exception ends this loop: KeyScriptExhausted, once the keys run out.
    for (;;) {
      EditForm(key);
      fuzzing::Require(key == KeyF1 || key == KeyEsc || key == KeyPgUp || key == KeyPgDn,
                       "the form ends on an exit key");
      fuzzing::Require(key != KeyEsc || Fields.Escape != EscapeMode::Ignored,
                       "Esc ends only when allowed");
      for (std::size_t i = 0; i < texts.size(); ++i)
        fuzzing::Require(
            texts[i].size() <= static_cast<std::size_t>(widths[i]) || texts[i] == originals[i],
            "a field stores at most its width");
    }
  } catch (const KeyScriptExhausted&) {
  }
  // Columns 13 to 65 and rows 3 to 22 make 53 by 20 positions, counted from 1.
  fuzzing::Require(WhereX() >= 1 && WhereX() <= 53 && WhereY() >= 1 && WhereY() <= 20,
                   "the cursor stays in the window");
  return 0;
}
