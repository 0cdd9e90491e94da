// Reading text files by the console's rules, whichever side of the platform opened the
// file: numbers, texts up to a length or the line end, and line ends of any system.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "errors.h"
#include "textfile.h"

namespace grocer {

namespace {

constexpr char CtrlZ = 26;
constexpr char Cr = 13;
constexpr char Lf = 10;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Carriage return, line feed, or the two together: files moved through other systems
// end their lines either way.
bool IsLineEnd(char c) {
  return c == Cr || c == Lf;
}
bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ';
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
  if (intDigits + fracDigits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    std::size_t expPos = pos + 1;
    if (expPos < text.size() && (text[expPos] == '+' || text[expPos] == '-')) ++expPos;
    const std::size_t expDigits = DigitsFrom(text, expPos);
    if (expDigits > 0) pos = expPos + expDigits;
  }
  return pos;
}

std::optional<double> ParseReal(std::string_view text) {
  if (text.empty() || NumberLength(text) != text.size()) return std::nullopt;
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // Too large for a real: unreadable, never silently infinite or 0.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

TextFileReader::TextFileReader(std::string name, std::string text, FileVersion version)
    : name_(std::move(name)), text_(std::move(text)), version_(version) {
  if (const auto end = text_.find(CtrlZ); end != std::string::npos) text_.resize(end);
}

std::string TextFileReader::ReadText(std::size_t maxLength) {
  std::string result;
  while (result.size() < maxLength && pos_ < text_.size() && !IsLineEnd(text_[pos_]))
    result.push_back(text_[pos_++]);
  return result;
}

// A line feed directly after a carriage return belongs to the same line end.
bool TextFileReader::EndsLineAt(std::size_t pos) const {
  return text_[pos] == Cr || (text_[pos] == Lf && (pos == 0 || text_[pos - 1] != Cr));
}

double TextFileReader::ReadReal() {
  while (pos_ < text_.size() && IsSeparator(text_[pos_])) {
    if (EndsLineAt(pos_)) ++line_;
    ++pos_;
  }
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsSeparator(text_[pos_]))
    ++pos_;
  if (start == pos_) return 0.0;
  std::string_view token = std::string_view(text_).substr(start, pos_ - start);
  // A negative number written right after another one ("...E+00-1.5...") starts where
  // the first one ends.
  const std::size_t length = NumberLength(token);
  if (length > 0 && length < token.size() && (token[length] == '-' || token[length] == '+') &&
      NumberLength(token.substr(length)) > 0) {
    token = token.substr(0, length);
    pos_ = start + length;
  }
  const auto value = ParseReal(token);
  if (!value)
    RaiseRuntimeError(InvalidNumericFormat, name_ + " line " + std::to_string(recordLine_));
  return *value;
}

void TextFileReader::ReadLn() {
  while (pos_ < text_.size() && !IsLineEnd(text_[pos_]))
    ++pos_;
  if (pos_ < text_.size()) {
    const bool cr = text_[pos_] == Cr;
    ++pos_;
    ++line_;
    if (cr && pos_ < text_.size() && text_[pos_] == Lf) ++pos_;
  }
  recordLine_ = line_;
}

}  // namespace grocer
