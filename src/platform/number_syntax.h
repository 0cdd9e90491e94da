// The syntax of a number in a text file, as a text-file read takes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace grocer {

// Reads "one number" as a text-file read does: an optional sign, digits with an optional
// fraction after ".", an optional exponent after "E" or "e". The whole text must be
// the number; at least one digit is needed. Returns nothing for anything else, and for a
// number too large for a real.
std::optional<double> ParseReal(std::string_view text);
// The length of the longest beginning of text that is one number (0 when none is).
std::size_t NumberLength(std::string_view text);

}  // namespace grocer
