#include "headless.h"

#include <array>
#include <map>
#include <utility>

#include "cp437.h"

namespace grocer {

namespace {

struct NamedKey {
  std::string_view name;
  std::string_view bytes;
};

using namespace std::string_view_literals;

constexpr std::array<NamedKey, 25> NamedKeys = {{
    {"F1", "\0\x3b"sv},   {"F2", "\0\x3c"sv},   {"F3", "\0\x3d"sv},    {"F4", "\0\x3e"sv},
    {"F5", "\0\x3f"sv},   {"F6", "\0\x40"sv},   {"F7", "\0\x41"sv},    {"F8", "\0\x42"sv},
    {"F9", "\0\x43"sv},   {"F10", "\0\x44"sv},  {"Home", "\0\x47"sv},  {"Up", "\0\x48"sv},
    {"PgUp", "\0\x49"sv}, {"Left", "\0\x4b"sv}, {"Right", "\0\x4d"sv}, {"End", "\0\x4f"sv},
    {"Down", "\0\x50"sv}, {"PgDn", "\0\x51"sv}, {"Ins", "\0\x52"sv},   {"Del", "\0\x53"sv},
    {"Enter", "\r"sv},    {"Esc", "\x1b"sv},    {"BS", "\b"sv},        {"Tab", "\t"sv},
    {"lt", "<"sv},
}};

// Scan codes of the letter keys, for Alt+letter.
constexpr std::string_view LetterScanCodes =
    "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f\x14\x16\x2f\x11"
    "\x2d\x15\x2c";

}  // namespace

std::string KeyScript(std::string_view notation) {
  std::string keys;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    const auto close = notation.find('>', i);
    if (notation[i] != '<' || close == std::string_view::npos) {
      keys.push_back(notation[i]);
      continue;
    }
    const std::string_view name = notation.substr(i + 1, close - i - 1);
    bool found = false;
    for (const auto& key : NamedKeys) {
      if (key.name == name) {
        keys += key.bytes;
        found = true;
      }
    }
    if (!found && name.size() == 5 && name.substr(0, 4) == "Alt-") {
      const char letter = static_cast<char>(name[4] | 0x20);
      if (letter >= 'a' && letter <= 'z') {
        keys.push_back('\0');
        keys.push_back(LetterScanCodes[static_cast<std::size_t>(letter - 'a')]);
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("unknown key name <" + std::string(name) + ">");
    i = close;
  }
  return keys;
}

std::string KeyScriptNotation(std::string_view keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool named = false;
    for (const auto& key : NamedKeys) {
      if (keys.substr(i, key.bytes.size()) == key.bytes && key.name != "lt") {
        out.push_back('<');
        out.append(key.name);
        out.push_back('>');
        i += key.bytes.size() - 1;
        named = true;
        break;
      }
    }
    if (!named) out.push_back(keys[i]);
  }
  return out;
}

HeadlessPlatform::HeadlessPlatform(std::string keys, Date today)
    : keys_(std::move(keys)), today_(today) {}

std::uint8_t HeadlessPlatform::ReadKey() {
  if (recordScreens_) gridsAtKeys_.push_back(Screen().Cells());
  if (nextKey_ >= keys_.size()) throw KeyScriptExhausted();
  return static_cast<std::uint8_t>(keys_[nextKey_++]);
}

void HeadlessPlatform::Delay(int milliseconds) {
  delays_.push_back(milliseconds);
  if (recordScreens_) gridsAtDelays_.push_back(Screen().Cells());
  elapsed_ += milliseconds;
}

void HeadlessPlatform::Sound(int hertz) {
  tones_.push_back({hertz, elapsed_});
}

void HeadlessPlatform::NoSound() {
  tones_.push_back({0, elapsed_});
}

void HeadlessPlatform::PrinterFlush() {
  printed_ += printerBuffer_;
  printerBuffer_.clear();
}

namespace {
std::string RowText(const CellGrid& cells, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col)
    text += EncodeUtf8(Cp437ToUnicode(cells[row - 1][col - 1].ch));
  return text;
}
}  // namespace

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
