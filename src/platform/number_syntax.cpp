/*
 * Measures the number at the start of a text by scanning sign, digits, fraction and exponent in
 * turn; parsing takes a text only when that length covers all of it, then has strtod convert it.
 */
#include "number_syntax.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace grocer {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t DigitsFrom(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && IsDigit(text[pos + n]))
    ++n;
  return n;
}

}  // namespace

std::size_t NumberLength(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t intDigits = DigitsFrom(text, pos);
  pos += intDigits;
  std::size_t fracDigits = 0;
  if (pos < text.size() && text[pos] == '.') {
    fracDigits = DigitsFrom(text, pos + 1);
    pos += 1 + fracDigits;
  }
  // Digits on one side of the point are enough: "5." and ".5" count whole, "." and "+" give 0.
  if (intDigits + fracDigits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    std::size_t expPos = pos + 1;
    if (expPos < text.size() && (text[expPos] == '+' || text[expPos] == '-')) ++expPos;
    const std::size_t expDigits = DigitsFrom(text, expPos);
    // An exponent without digits stays outside the number: "2e+" has length 1.
    if (expDigits > 0) pos = expPos + expDigits;
  }
  return pos;
}

std::optional<double> ParseReal(std::string_view text) {
  // Keeps out what strtod alone would take, such as leading blanks, "inf" or hexadecimal.
  if (text.empty() || NumberLength(text) != text.size()) return std::nullopt;
  // strtod needs a terminating NUL, which a view may lack.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // Too large for a real: unreadable, never silently infinite or 0.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace grocer
