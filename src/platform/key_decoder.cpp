#include "key_decoder.h"

#include <algorithm>
#include <array>

#include "cp437.h"

namespace grocer {

namespace {

constexpr char Esc = '\x1b';

struct BuiltIn {
  std::string_view bytes;
  std::uint8_t scanCode;
};

// xterm in normal and application cursor mode, PuTTY and rxvt, the Linux console, and
// st's Delete and Insert with the keypad in its normal mode.
constexpr std::array<BuiltIn, 41> BuiltInSequences = {{
    {"\x1b[A", ScanUp},   {"\x1b[B", ScanDown},  {"\x1b[C", ScanRight}, {"\x1b[D", ScanLeft},
    {"\x1bOA", ScanUp},   {"\x1bOB", ScanDown},  {"\x1bOC", ScanRight}, {"\x1bOD", ScanLeft},
    {"\x1b[H", ScanHome}, {"\x1bOH", ScanHome},  {"\x1b[1~", ScanHome}, {"\x1b[7~", ScanHome},
    {"\x1b[F", ScanEnd},  {"\x1bOF", ScanEnd},   {"\x1b[4~", ScanEnd},  {"\x1b[8~", ScanEnd},
    {"\x1b[2~", ScanIns}, {"\x1b[3~", ScanDel},  {"\x1b[5~", ScanPgUp}, {"\x1b[6~", ScanPgDn},
    {"\x1bOP", ScanF1},   {"\x1bOQ", ScanF2},    {"\x1bOR", ScanF3},    {"\x1bOS", ScanF4},
    {"\x1b[11~", ScanF1}, {"\x1b[12~", ScanF2},  {"\x1b[13~", ScanF3},  {"\x1b[14~", ScanF4},
    {"\x1b[15~", ScanF5}, {"\x1b[17~", ScanF6},  {"\x1b[18~", ScanF7},  {"\x1b[19~", ScanF8},
    {"\x1b[20~", ScanF9}, {"\x1b[21~", ScanF10}, {"\x1b[[A", ScanF1},   {"\x1b[[B", ScanF2},
    {"\x1b[[C", ScanF3},  {"\x1b[[D", ScanF4},   {"\x1b[[E", ScanF5},   {"\x1b[P", ScanDel},
    {"\x1b[4h", ScanIns},
}};

// The numeric keypad in application mode sends ESC O and a letter for each key; it
// types what the key shows.
constexpr std::string_view KeypadFinals = "pqrstuvwxynMkmjolX";
constexpr std::string_view KeypadCharacters = "0123456789.\r+-*/,=";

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

void EmitAlt(std::string& out, char letter) {
  if (const auto scanCode = AltScanCode(letter)) out += ExtendedKeyBytes(*scanCode);
}

// xterm's modifier form of a key that has no parameters of its own: 1 ; modifier.
bool IsModifierParameter(std::string_view parameters) {
  if (!parameters.starts_with("1;") || parameters.size() == 2) return false;
  const std::string_view modifier = parameters.substr(2);
  return std::all_of(modifier.begin(), modifier.end(), IsDigit);
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {
  for (const auto& entry : BuiltInSequences)
    sequences_.push_back({std::string(entry.bytes), ExtendedKeyBytes(entry.scanCode)});
  for (std::size_t i = 0; i < KeypadFinals.size(); ++i)
    sequences_.push_back(
        {std::string("\x1bO") + KeypadFinals[i], std::string(1, KeypadCharacters[i])});
}

void KeyDecoder::AddSequence(std::string_view bytes, std::uint8_t scanCode) {
  if (bytes.size() < 2 || bytes[0] != Esc) return;
  for (auto& sequence : sequences_) {
    if (sequence.bytes == bytes) {
      sequence.key = ExtendedKeyBytes(scanCode);
      return;
    }
  }
  sequences_.push_back({std::string(bytes), ExtendedKeyBytes(scanCode)});
}

void KeyDecoder::Feed(std::string_view bytes, std::string& out) {
  pending_ += bytes;
  Decide(out, false);
}

void KeyDecoder::Timeout(std::string& out) {
  Decide(out, true);
}

const std::string* KeyDecoder::Find(std::string_view bytes) const {
  for (const auto& sequence : sequences_)
    if (sequence.bytes == bytes) return &sequence.key;
  return nullptr;
}

void KeyDecoder::Decide(std::string& out, bool timedOut) {
  while (!pending_.empty()) {
    const char first = pending_[0];
    std::size_t used = 1;
    if (first == Esc) {
      used = DecodeEscape(out, timedOut);
    } else if (first == '\0') {
      // No key sends it alone (Ctrl-Space and Ctrl-@ do): dropped, so that it cannot act
      // as the prefix of an extended key.
    } else if (first == '\x7f' || first == '\b') {
      out.push_back('\b');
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
    out += best->key;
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
// modifier parameters (ESC [ 1 ; 5 A, ESC [ 3 ; 2 ~) are ignored. A letter final without
// parameters means only what the table says it means.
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
  const std::string_view parameters = std::string_view(pending_).substr(2, end - 2);
  const std::string* key = nullptr;
  if (!plain) {
  } else if (final == '~' || final == '^' || final == '@' || final == '$') {
    std::string number;
    for (std::size_t i = 2; i < end && IsDigit(pending_[i]); ++i)
      number.push_back(pending_[i]);
    key = Find("\x1b[" + number + "~");
  } else if (IsModifierParameter(parameters)) {
    // A key with a modifier (ESC [ 1 ; 5 A): the key is the one of its final alone, in
    // application mode first (ESC O P is F1, ESC [ P is st's Delete).
    key = Find(std::string("\x1bO") + final);
    if (key == nullptr || key->front() != '\0') key = Find(std::string("\x1b[") + final);
  }
  if (key != nullptr) out += *key;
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
    if (const auto* key = Find(std::string("\x1bO") + pending_[end])) out += *key;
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

int EscapeDelayFromEnvironment(const char* value) {
  constexpr int Default = 50;
  constexpr int Longest = 10000;
  if (value == nullptr || *value == '\0') return Default;
  int milliseconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (!IsDigit(*c)) return Default;
    milliseconds = milliseconds * 10 + (*c - '0');
    if (milliseconds > Longest) return Default;
  }
  return milliseconds;
}

}  // namespace grocer
