/*
 * Plays a scripted keyboard and records what is shown, sounded and printed. Key scripts become key
 * bytes, and bytes become scripts again, through the tables of keys.h. Draw copies the console's
 * cells, and that copy is what key waits, pauses and printer flushes record. Time is a counter
 * that only Pause advances, while WaitWhileLocked really sleeps and leaves the counter alone.
 */
#include "headless.h"

#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "cp437.h"
#include "keys.h"

namespace grocer {

namespace {

// The bytes a key of the key model stands for in a key sequence.
std::string KeyBytes(bool extended, std::uint8_t code) {
  return extended ? ExtendedKeyBytes(code) : std::string(1, static_cast<char>(code));
}

std::optional<std::string> NamedKeyBytes(std::string_view name) {
  if (name == LessThanName) return "<";
  for (const auto& key : KeyNames)
    if (key.name == name) return KeyBytes(key.extended, key.code);
  // Exactly one character may follow the prefix. Either case of a letter gives the same key:
  // <Alt-x> and <Alt-X> are both 0, 0x2d, while <Alt-1> is unknown.
  if (name.size() == AltPrefix.size() + 1 && name.starts_with(AltPrefix))
    if (const auto scanCode = AltScanCode(name.back())) return KeyBytes(true, *scanCode);
  return std::nullopt;
}

// The name of the key at the front of keys and how many bytes it takes, if it has one.
std::optional<std::pair<std::string, std::size_t>> NameAtFront(std::string_view keys) {
  const auto code = static_cast<std::uint8_t>(keys[0]);
  if (keys[0] == '<') return std::make_pair(std::string(LessThanName), std::size_t{1});
  // A 0 that ends the input has no scan code after it, so it is looked up as an ordinary code; no
  // name has code 0, and the caller copies the byte as it is.
  const bool extended = code == NulByte && keys.size() >= 2;
  const auto named = extended ? static_cast<std::uint8_t>(keys[1]) : code;
  for (const auto& key : KeyNames)
    if (key.extended == extended && key.code == named)
      return std::make_pair(std::string(key.name), std::size_t{extended ? 2U : 1U});
  if (extended)
    if (const auto letter = AltLetter(named))
      return std::make_pair(std::string(AltPrefix) + *letter, std::size_t{2});
  return std::nullopt;
}

}  // namespace

std::string KeyScript(std::string_view notation) {
  std::string keys;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    const auto close = notation.find('>', i);
    // A "<" with no ">" after it stands for itself: "a<b" is three plain keys.
    if (notation[i] != '<' || close == std::string_view::npos) {
      keys.push_back(notation[i]);
      continue;
    }
    const std::string_view name = notation.substr(i + 1, close - i - 1);
    const auto bytes = NamedKeyBytes(name);
    if (!bytes) throw std::invalid_argument("unknown key name <" + std::string(name) + ">");
    keys += *bytes;
    i = close;
  }
  return keys;
}

std::string KeyScriptNotation(std::string_view keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size();) {
    if (const auto named = NameAtFront(keys.substr(i))) {
      out += "<" + named->first + ">";
      i += named->second;
    } else {
      out.push_back(keys[i++]);
    }
  }
  return out;
}

HeadlessPlatform::HeadlessPlatform(std::string keys, Date today)
    : keys_(std::move(keys)), today_(today) {}

void HeadlessPlatform::Draw() {
  if (recordScreens_) drawn_ = Screen().Cells();
}

void HeadlessPlatform::WaitForKeys() {
  // Recorded before the check, so the wait that finds no key left leaves its screen too.
  if (recordScreens_) gridsAtKeys_.push_back(drawn_);
  if (nextKey_ >= keys_.size()) throw KeyScriptExhausted();
  keyTaken_ = true;
}

std::uint8_t HeadlessPlatform::TakeKey() {
  // Relies on WaitForKeys having returned, which ensures a byte is left. An extended key takes two
  // calls.
  keyTaken_ = false;
  return static_cast<std::uint8_t>(keys_[nextKey_++]);
}

void HeadlessPlatform::Pause(int milliseconds) {
  delays_.push_back(milliseconds);
  if (recordScreens_) gridsAtDelays_.push_back(drawn_);
  elapsed_ += milliseconds;
}

// Another copy of the program is real in the tests too.
void HeadlessPlatform::WaitWhileLocked(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void HeadlessPlatform::Tone(int hertz, bool /*starts*/) {
  // A tone of 440, a pause of 200 and a tone of 0 at the start record {440, 0} and {0, 200}.
  tones_.push_back({hertz, elapsed_});
}

void HeadlessPlatform::SendToPrinter() {
  if (recordScreens_) drawnAtPrinterFlushes_.push_back(drawn_);
  printed_ += printerBuffer_;
  printerBuffer_.clear();
}

namespace {
std::string RowText(const CellGrid& cells, int row, int first, int last) {
  std::string text;
  // Rows and columns count from 1, the grid's indexes from 0.
  for (int col = first; col <= last; ++col)
    text += EncodeUtf8(Cp437ToUnicode(cells[row - 1][col - 1].ch));
  return text;
}
}  // namespace

// Reads the console's present cells, which may differ from those last drawn.
std::string ScreenText(const Console& console, int row, int first, int last) {
  return RowText(console.Cells(), row, first, last);
}

std::vector<std::string> ScreenRowsText(const CellGrid& cells) {
  std::vector<std::string> rows;
  for (int row = 1; row <= ConsoleRows; ++row)
    rows.push_back(RowText(cells, row, 1, ConsoleCols));
  return rows;
}

}  // namespace grocer
