// Code page 437, the console's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grocer {

// The glyph a CP437 byte shows on the console (0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);
// The CP437 byte that shows a Unicode character, if there is one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);
// UTF-8 for a code point.
std::string EncodeUtf8(char32_t ch);
// CP437 bytes as UTF-8 text, glyph for glyph.
std::string Cp437ToUtf8(std::string_view bytes);
// A plain-ASCII stand-in for a glyph, for terminals without UTF-8.
char Cp437ToAscii(std::uint8_t ch);

}  // namespace grocer
