#include "key_decoder.h"

#include <array>

#include "cp437.h"

namespace grocer {

namespace {

constexpr char Esc = '\x1b';

struct BuiltIn {
  std::string_view bytes;
  std::uint8_t scanCode;
};

// xterm in normal and application cursor mode, PuTTY and rxvt, the Linux console.
constexpr std::array<BuiltIn, 39> BuiltInSequences = {{
    {"\x1b[A", ScanUp},   {"\x1b[B", ScanDown},  {"\x1b[C", ScanRight}, {"\x1b[D", ScanLeft},
    {"\x1bOA", ScanUp},   {"\x1bOB", ScanDown},  {"\x1bOC", ScanRight}, {"\x1bOD", ScanLeft},
    {"\x1b[H", ScanHome}, {"\x1bOH", ScanHome},  {"\x1b[1~", ScanHome}, {"\x1b[7~", ScanHome},
    {"\x1b[F", ScanEnd},  {"\x1bOF", ScanEnd},   {"\x1b[4~", ScanEnd},  {"\x1b[8~", ScanEnd},
    {"\x1b[2~", ScanIns}, {"\x1b[3~", ScanDel},  {"\x1b[5~", ScanPgUp}, {"\x1b[6~", ScanPgDn},
    {"\x1bOP", ScanF1},   {"\x1bOQ", ScanF2},    {"\x1bOR", ScanF3},    {"\x1bOS", ScanF4},
    {"\x1b[11~", ScanF1}, {"\x1b[12~", ScanF2},  {"\x1b[13~", ScanF3},  {"\x1b[14~", ScanF4},
    {"\x1b[15~", ScanF5}, {"\x1b[17~", ScanF6},  {"\x1b[18~", ScanF7},  {"\x1b[19~", ScanF8},
    {"\x1b[20~", ScanF9}, {"\x1b[21~", ScanF10}, {"\x1b[[A", ScanF1},   {"\x1b[[B", ScanF2},
    {"\x1b[[C", ScanF3},  {"\x1b[[D", ScanF4},   {"\x1b[[E", ScanF5},
}};

// PC scan codes of the letter keys a..z, for Alt+letter.
constexpr std::string_view LetterScanCodes =
    "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f\x14\x16\x2f"
    "\x11\x2d\x15\x2c";

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool IsParameter(char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool IsIntermediate(char c) {
  return c >= 0x20 && c <= 0x2f;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
std::uint8_t Byte(char c) {
  return static_cast<std::uint8_t>(c);
}

void EmitExtended(std::string& out, std::uint8_t scanCode) {
  out.push_back('\0');
  out.push_back(static_cast<char>(scanCode));
}

void EmitAlt(std::string& out, char letter) {
  EmitExtended(out, Byte(LetterScanCodes[static_cast<std::size_t>((letter | 0x20) - 'a')]));
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {
  for (const auto& entry : BuiltInSequences)
    sequences_.push_back({std::string(entry.bytes), entry.scanCode});
}

void KeyDecoder::AddSequence(std::string_view bytes, std::uint8_t scanCode) {
  if (bytes.size() < 2 || bytes[0] != Esc) return;
  for (auto& sequence : sequences_) {
    if (sequence.bytes == bytes) {
      sequence.scanCode = scanCode;
      return;
    }
  }
  sequences_.push_back({std::string(bytes), scanCode});
}

void KeyDecoder::Feed(std::string_view bytes, std::string& out) {
  pending_ += bytes;
  Decide(out, false);
}

void KeyDecoder::Timeout(std::string& out) {
  Decide(out, true);
}

std::optional<std::uint8_t> KeyDecoder::Find(std::string_view bytes) const {
  for (const auto& sequence : sequences_)
    if (sequence.bytes == bytes) return sequence.scanCode;
  return std::nullopt;
}

void KeyDecoder::Decide(std::string& out, bool timedOut) {
  while (!pending_.empty()) {
    const char first = pending_[0];
    std::size_t used = 1;
    if (first == Esc) {
      used = DecodeEscape(out, timedOut);
    } else if (first == '\x7f' || first == '\b') {
      out.push_back('\b');
    } else if (first == '\n') {
      out.push_back('\r');
    } else if (Byte(first) >= 0x80 && utf8_) {
      used = DecodeUtf8(out, timedOut);
    } else {
      out.push_back(first);
    }
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

std::size_t KeyDecoder::DecodeEscape(std::string& out, bool timedOut) {
  if (pending_.size() == 1) {
    if (!timedOut) return 0;
    out.push_back(Esc);
    return 1;
  }
  bool couldGrow = false;
  const Sequence* best = nullptr;
  for (const auto& sequence : sequences_) {
    const std::string_view bytes = sequence.bytes;
    if (bytes.size() > pending_.size() && bytes.starts_with(pending_)) couldGrow = true;
    if (pending_.starts_with(bytes) && (best == nullptr || bytes.size() > best->bytes.size()))
      best = &sequence;
  }
  if (couldGrow && !timedOut) return 0;
  if (best != nullptr) {
    EmitExtended(out, best->scanCode);
    return best->bytes.size();
  }
  const char second = pending_[1];
  if (second == '[') return DecodeCsi(out, timedOut);
  if (second == 'O') return DecodeSs3(out, timedOut);
  if (IsLetter(second)) {
    EmitAlt(out, second);
    return 2;
  }
  out.push_back(Esc);
  return 1;
}

// ESC [ parameters intermediates final. Only the known keys' sequences mean anything;
// modifier parameters (ESC [ 1 ; 5 A, ESC [ 3 ; 2 ~) are ignored.
std::size_t KeyDecoder::DecodeCsi(std::string& out, bool timedOut) {
  const std::size_t size = pending_.size();
  if (size < 3) return timedOut ? size : 0;
  if (pending_[2] == '[') {  // the Linux console's ESC [ [ letter
    if (size < 4) return timedOut ? size : 0;
    return IsFinal(pending_[3]) ? 4 : 3;
  }
  std::size_t end = 2;
  bool plain = true;  // parameters only: digits and semicolons
  for (; end < size; ++end) {
    const char c = pending_[end];
    if (IsFinal(c)) break;
    if (c == '$' && end > 2) break;  // rxvt ends shifted editing keys with $
    if (!IsParameter(c) && !IsIntermediate(c)) return end;
    if (!IsDigit(c) && c != ';') plain = false;
  }
  if (end == size) return timedOut ? size : 0;
  const char final = pending_[end];
  if (plain) {
    std::optional<std::uint8_t> scanCode;
    if (final == '~' || final == '^' || final == '@' || final == '$') {
      std::string number;
      for (std::size_t i = 2; i < end && IsDigit(pending_[i]); ++i)
        number.push_back(pending_[i]);
      scanCode = Find("\x1b[" + number + "~");
    } else {
      scanCode = Find(std::string("\x1b[") + final);
      if (!scanCode) scanCode = Find(std::string("\x1bO") + final);
    }
    if (scanCode) EmitExtended(out, *scanCode);
  }
  return end + 1;
}

// ESC O final, possibly with modifier parameters before the final (ESC O 5 P). ESC O on
// its own is Alt+O.
std::size_t KeyDecoder::DecodeSs3(std::string& out, bool timedOut) {
  const std::size_t size = pending_.size();
  std::size_t end = 2;
  while (end < size && IsParameter(pending_[end]))
    ++end;
  if (end == size && !timedOut) return 0;
  if (end < size && IsFinal(pending_[end])) {
    const auto scanCode = Find(std::string("\x1bO") + pending_[end]);
    if (scanCode) EmitExtended(out, *scanCode);
    return end + 1;
  }
  if (end == 2) {
    EmitAlt(out, 'O');
    return 2;
  }
  return end;
}

std::size_t KeyDecoder::DecodeUtf8(std::string& out, bool timedOut) {
  const std::uint8_t lead = Byte(pending_[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 1;  // a stray continuation byte or a byte UTF-8 never uses
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= pending_.size()) return timedOut ? i : 0;
    const std::uint8_t next = Byte(pending_[i]);
    if ((next & 0xc0) != 0x80) return i;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if (i == 1 && ((lead == 0xe0 && next < 0xa0) || (lead == 0xed && next >= 0xa0) ||
                   (lead == 0xf0 && next < 0x90) || (lead == 0xf4 && next >= 0x90)))
      return 1;
    code = (code << 6) | (next & 0x3f);
  }
  // A typed glyph never acts as a control key (U+2190 is CP437 27, Esc).
  if (const auto ch = UnicodeToCp437(code); ch && *ch >= 0x20 && *ch != 0x7f)
    out.push_back(static_cast<char>(*ch));
  return length;
}

}  // namespace grocer
