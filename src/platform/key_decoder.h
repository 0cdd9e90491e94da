// Turns the bytes a terminal sends for keys into the PC keyboard model: an ordinary key
// as its CP437 code, an extended key as 0 followed by its scan code. A NUL byte is no
// key. A pure function of the bytes and of whether the escape delay ran out, so it is
// tested from a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"

namespace grocer {

class KeyDecoder {
 public:
  // utf8: typed non-ASCII characters arrive as UTF-8 and map to their CP437 code (or
  // are dropped); otherwise bytes of 128 and above pass through as they are.
  explicit KeyDecoder(bool utf8 = true);

  // Adds a sequence that stands for an extended key (for example from terminfo); it
  // wins over a built-in one with the same bytes. Only sequences that start with Esc
  // and have more bytes are taken: a single byte is an ordinary key.
  void AddSequence(std::string_view bytes, std::uint8_t scanCode);

  // Feeds bytes that arrived; the keys they complete are appended to out as bytes.
  // Keys are appended whole: an extended key's 0 and scan code arrive together.
  void Feed(std::string_view bytes, std::string& out);
  // The escape delay ran out with no further byte: what is pending is decided
  // (a lone Esc is 27; an unfinished sequence is swallowed).
  void Timeout(std::string& out);
  // True while bytes are held back waiting for the rest of a sequence.
  bool Pending() const { return !pending_.empty(); }

 private:
  struct Sequence {
    std::string bytes;
    std::string key;  // what the sequence decodes to: a whole key
  };
  void Decide(std::string& out, bool timedOut);
  // Each decodes the key at the front of pending_ and returns how many bytes it used;
  // 0 means the key is not complete yet (never when timedOut).
  std::size_t DecodeEscape(std::string& out, bool timedOut);
  std::size_t DecodeCsi(std::string& out, bool timedOut);
  std::size_t DecodeSs3(std::string& out, bool timedOut);
  std::size_t DecodeUtf8(std::string& out, bool timedOut);
  const std::string* Find(std::string_view bytes) const;

  bool utf8_;
  std::vector<Sequence> sequences_;
  std::string pending_;
};

// The escape delay in milliseconds from the value of ESCDELAY: a whole number of
// milliseconds up to 10 s, or 50 when it is unset or is not one.
int EscapeDelayFromEnvironment(const char* value);

}  // namespace grocer
