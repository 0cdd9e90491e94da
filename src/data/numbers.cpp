#include "numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text_reader.h"

namespace grocer {

namespace {

// A value as its sign, first SignificantDigits decimal digits and the decimal exponent
// of the first digit: value = Digits[0].Digits[1..] x 10^Exponent.
struct Decimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

// Adds one unit in the last place of a digit string; true when it carried out.
bool Increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

Decimal RoundToSignificant(double value) {
  Decimal d;
  d.Negative = std::signbit(value) && value != 0.0;
  if (value == 0.0 || !std::isfinite(value)) {
    d.Digits.assign(SignificantDigits, '0');
    return d;
  }
  // glibc prints the exact binary value, so rounding its digits is rounding the value.
  char text[64];
  std::snprintf(text, sizeof text, "%.24e", std::fabs(value));
  std::string all;
  all.push_back(text[0]);
  const char* p = text + 2;
  while (*p >= '0' && *p <= '9')
    all.push_back(*p++);
  d.Exponent = std::atoi(p + 1);
  d.Digits = all.substr(0, SignificantDigits);
  if (all[SignificantDigits] >= '5' && Increment(d.Digits)) {
    d.Digits = "1" + std::string(SignificantDigits - 1, '0');
    ++d.Exponent;
  }
  return d;
}

}  // namespace

std::string RealField(double value) {
  const Decimal d = RoundToSignificant(value);
  const int exponent = d.Digits[0] == '0' ? 0 : d.Exponent;
  char exp[16];
  // Beyond two digits the exponent takes the room it needs: a wider field reads back as
  // the same number, a cut exponent would not.
  std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return std::string(d.Negative ? "-" : " ") + d.Digits[0] + "." + d.Digits.substr(1) + exp;
}

std::string FixedText(double value, int width, int decimals) {
  const Decimal d = RoundToSignificant(value);
  // The digits of value x 10^decimals, rounded to a whole number.
  std::string scaled;
  const int keep = d.Exponent + decimals + 1;
  if (d.Digits[0] == '0' || keep < 0) {
    scaled = "0";
  } else if (keep == 0) {
    scaled = d.Digits[0] >= '5' ? "1" : "0";
  } else if (keep >= SignificantDigits) {
    scaled = d.Digits + std::string(static_cast<std::size_t>(keep - SignificantDigits), '0');
  } else {
    scaled = d.Digits.substr(0, static_cast<std::size_t>(keep));
    if (d.Digits[static_cast<std::size_t>(keep)] >= '5' && Increment(scaled)) scaled.insert(0, "1");
  }
  if (scaled.size() < static_cast<std::size_t>(decimals) + 1)
    scaled.insert(0, static_cast<std::size_t>(decimals) + 1 - scaled.size(), '0');
  std::string text = scaled;
  if (decimals > 0) text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
  const bool isZero = scaled.find_first_not_of('0') == std::string::npos;
  if (d.Negative && !isZero) text.insert(0, "-");
  return PadLeft(text, width);
}

std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string FittedText(double value, int width, int decimals) {
  const auto fits = [width](const std::string& text) {
    return static_cast<int>(text.size()) <= width;
  };
  for (int d = decimals; d >= 0; --d) {
    std::string text = FixedText(value, 0, d);
    if (fits(text)) return text;
    // A zero shows as "0", not as ".0".
    const auto zero = text.find("0.");
    const bool isZero = text.find_first_of("123456789") == std::string::npos;
    if (!isZero && (zero == 0 || (zero == 1 && text[0] == '-'))) {
      text.erase(zero, 1);
      if (fits(text)) return text;
    }
  }
  return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
}

double TextToNumber(std::string_view text) {
  const auto start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0.0;
  return ParseReal(text.substr(start)).value_or(0.0);
}

}  // namespace grocer
