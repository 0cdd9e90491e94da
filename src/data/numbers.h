// Numbers as the program writes and reads them: the 17-character scientific RealField of
// the files, fixed notation for screens and paper, and quantity and price texts.
#pragma once

#include <string>
#include <string_view>

namespace grocer {

inline constexpr int RealFieldWidth = 17;
inline constexpr int SignificantDigits = 11;

// " 1.2900000000E+00": sign or blank, 11 significant digits, a two-digit exponent.
std::string RealField(double value);
// Right-aligned in width (wider when needed) with the given decimals, rounded half away
// from zero on the value as rounded to 11 significant digits.
std::string FixedText(double value, int width, int decimals);
// The value in at most width characters: FixedText (unpadded) with as many of the
// decimals as fit, the "0" before the point left out where that makes it fit (0.5 in two
// characters is ".5"), and width asterisks where not even the whole number fits.
std::string FittedText(double value, int width, int decimals);
// The text right-aligned in width with blanks before it; a longer text as it is.
std::string PadLeft(std::string text, int width);
// Leading blanks skipped, the rest exactly one number; anything else gives 0.
double TextToNumber(std::string_view text);

}  // namespace grocer
