// The key decoder fed an arbitrary byte stream, in reads of arbitrary sizes, with and
// without the escape delay running out between them. Every stream decodes to whole keys;
// nothing is held back once the delay ran out; how the stream is split into reads does
// not change its keys; and no extended key, Esc, Enter or Ctrl-J comes out more often than
// the stream holds the sequences listed for it.
#include <array>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "key_decoder.h"
#include "keys.h"

namespace {

using grocer::fuzzing::Require;

// What a terminal sends for each extended key: xterm, PuTTY, rxvt, the Linux console and
// st, with xterm's and rxvt's modifier forms.
std::string Tilde(const char* number) {
  return std::string("\x1b\\[") + number + "(;[0-9;]*)?[~^$@]";
}
std::string Letter(char final, bool csi) {
  std::string bytes = std::string("\x1bO[0-9:;<=>?]*") + final + "|\x1b\\[1;[0-9]+" + final;
  if (csi) bytes += std::string("|\x1b\\[") + final;
  return bytes;
}
std::string Linux(char final) {
  return std::string("\x1b\\[\\[") + final;
}
std::string Alt(char letter) {
  return std::string("\x1b[") + letter + static_cast<char>(letter - 'a' + 'A') + "]";
}

struct Listed {
  std::string key;  // as the decoder emits it
  std::regex sequences;
};

const std::vector<Listed>& ListedSequences() {
  static const std::vector<Listed> listed = [] {
    using namespace grocer;
    const std::vector<std::pair<std::uint8_t, std::string>> forms = {
        {ScanF1, Letter('P', false) + "|" + Tilde("11") + "|" + Linux('A')},
        {ScanF2, Letter('Q', false) + "|" + Tilde("12") + "|" + Linux('B')},
        {ScanF3, Letter('R', false) + "|" + Tilde("13") + "|" + Linux('C')},
        {ScanF4, Letter('S', false) + "|" + Tilde("14") + "|" + Linux('D')},
        {ScanF5, Tilde("15") + "|" + Linux('E')},
        {ScanF6, Tilde("17")},
        {ScanF7, Tilde("18")},
        {ScanF8, Tilde("19")},
        {ScanF9, Tilde("20")},
        {ScanF10, Tilde("21")},
        {ScanHome, Letter('H', true) + "|" + Tilde("1") + "|" + Tilde("7")},
        {ScanEnd, Letter('F', true) + "|" + Tilde("4") + "|" + Tilde("8")},
        {ScanUp, Letter('A', true)},
        {ScanDown, Letter('B', true)},
        {ScanRight, Letter('C', true)},
        {ScanLeft, Letter('D', true)},
        {ScanPgUp, Tilde("5")},
        {ScanPgDn, Tilde("6")},
        {ScanIns, Tilde("2") + "|\x1b\\[4h"},
        {ScanDel, Tilde("3") + "|\x1b\\[P"},
    };
    std::vector<Listed> all;
    for (const auto& [scanCode, pattern] : forms)
      all.push_back({ExtendedKeyBytes(scanCode), std::regex(pattern)});
    for (char letter = 'a'; letter <= 'z'; ++letter)
      all.push_back({ExtendedKeyBytes(*AltScanCode(letter)), std::regex(Alt(letter))});
    all.push_back({"\x1b", std::regex("\x1b")});
    all.push_back({"\r", std::regex("\r|\x1bO[0-9:;<=>?]*M")});
    all.push_back({"\n", std::regex("\n")});
    return all;
  }();
  return listed;
}

bool IsKnownScanCode(std::uint8_t code) {
  using namespace grocer;
  return (code >= ScanF1 && code <= ScanF10) || code == ScanHome || code == ScanUp ||
         code == ScanPgUp || code == ScanLeft || code == ScanRight || code == ScanEnd ||
         code == ScanDown || code == ScanPgDn || code == ScanIns || code == ScanDel ||
         AltLetter(code).has_value();
}

// The keys of a decoded stream, one string each; fails unless they are whole.
std::vector<std::string> SplitKeys(const std::string& out) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\0') {
      keys.emplace_back(1, out[i]);
      continue;
    }
    Require(i + 1 < out.size(), "an extended key arrives whole");
    Require(IsKnownScanCode(static_cast<std::uint8_t>(out[i + 1])), "a known scan code");
    keys.push_back(out.substr(i, 2));
    ++i;
  }
  return keys;
}

std::size_t CountMatches(const std::string& stream, const std::regex& pattern) {
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(stream.begin(), stream.end(), pattern), {}));
}

void CheckAgainstListedSequences(const std::string& stream, const std::string& out) {
  const auto keys = SplitKeys(out);
  for (const auto& listed : ListedSequences()) {
    std::size_t count = 0;
    for (const auto& key : keys)
      count += key == listed.key ? 1 : 0;
    if (count > 0)
      Require(count <= CountMatches(stream, listed.sequences),
              "a key comes only from the sequences listed for it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::uint8_t split = data[1];
  const std::string stream(reinterpret_cast<const char*>(data) + 2,
                           std::min<std::size_t>(size - 2, 512));

  // The stream in one read, then the delay runs out.
  grocer::KeyDecoder whole(utf8);
  std::string wholeOut;
  whole.Feed(stream, wholeOut);
  SplitKeys(wholeOut);
  whole.Timeout(wholeOut);
  Require(!whole.Pending(), "nothing is held back after the delay");

  // The same in reads of 1 to 8 bytes: the same keys.
  grocer::KeyDecoder chunked(utf8);
  grocer::KeyDecoder timed(utf8);
  std::string chunkedOut;
  std::string timedOut;
  std::size_t at = 0;
  for (int n = 0; at < stream.size(); ++n) {
    const std::size_t length = 1 + ((split >> (n % 6)) + static_cast<unsigned>(n)) % 8;
    const std::string read = stream.substr(at, length);
    chunked.Feed(read, chunkedOut);
    SplitKeys(chunkedOut);
    timed.Feed(read, timedOut);
    // The delay runs out after some reads.
    if (((split + n) & 3) == 0) {
      timed.Timeout(timedOut);
      Require(!timed.Pending(), "nothing is held back after the delay");
    }
    at += read.size();
  }
  chunked.Timeout(chunkedOut);
  timed.Timeout(timedOut);
  Require(!chunked.Pending() && !timed.Pending(), "nothing is held back after the delay");
  Require(chunkedOut == wholeOut, "the split into reads does not change the keys");

  CheckAgainstListedSequences(stream, wholeOut);
  CheckAgainstListedSequences(stream, timedOut);
  return 0;
}
