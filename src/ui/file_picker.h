// The file picker: a single-line box drawn straight onto the screen (not a pop-up
// window) listing the base names of the files that match a pattern, with a highlight
// bar moved by Up and Down and a list that scrolls when there are more names than rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grocer {

inline constexpr std::size_t MaxPatternLength = 13;

// Lets the user choose one of the files matching pattern (cut to 13 characters). The
// box's top edge is at (left, top); it grows to hold every name up to lowestRow - top
// names, and beyond that ends on lowestRow showing one row fewer, with " more " on its
// bottom edge. shadow == 1 adds a shadow. Returns the chosen full name after Enter, the
// empty text after Esc, and "?" without drawing or reading a key when nothing matches.
// The box stays on the screen; the text window is then the whole screen and the text
// attribute listAttr.
std::string PickFile(std::string_view pattern, std::uint8_t boxAttr, std::uint8_t listAttr,
                     int left, int top, int lowestRow, int shadow);

}  // namespace grocer
