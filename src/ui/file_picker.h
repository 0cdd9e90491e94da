// The file picker: a single-line box drawn straight onto the screen (not a pop-up
// window) listing the base names of the files that match a pattern, with a highlight
// bar moved by Up and Down and a list that scrolls when there are more names than rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"

namespace grocer {

inline constexpr std::size_t MaxPatternLength = 13;

struct PickerColors {
  std::uint8_t BoxAttr;   // the box's lines
  std::uint8_t ListAttr;  // the names
};
// Whether the box casts a shadow, two columns wide beside it and one row high below it.
enum class Shadow { None, Drawn };

// Lets the user choose one of the files matching pattern (cut to 13 characters). The
// box's top-left corner is at the absolute position topLeft; it grows to hold every
// name up to lowestRow - top names, and beyond that ends on lowestRow showing one row
// fewer, with " more " on its bottom edge. Returns the chosen full name after Enter,
// the empty text after Esc, and "?" without drawing or reading a key when nothing
// matches. The box stays on the screen; the text window is then the whole screen and
// the text attribute the list's.
std::string PickFile(std::string_view pattern, PickerColors colors, Position topLeft, int lowestRow,
                     Shadow shadow);

}  // namespace grocer
