/*
 * Feeds terminal byte sequences to KeyDecoder and compares the key bytes that come out: one byte
 * for an ordinary key, a NUL and a scan code for an extended one. The decoder keeps an unfinished
 * sequence between Feed calls, and either more bytes or Timeout settles it, so the table varies
 * where the input is cut and whether the delay ran out. The remaining tests cover sequences added
 * at run time, the escape delay setting, input that is not UTF-8, and the key notation, which must
 * turn into bytes and back without loss.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"

namespace grocer {
namespace {

// Kept as a string of its own because a hex escape takes every hex digit after it: "\x1ba" would
// be read as one escape, not as Esc and the letter a.
const std::string E = "\x1b";
// Built by count, since a string made from the literal "\0" would end at the NUL and be empty.
const std::string Nul(1, '\0');

// The braces make a string of exactly two characters, so the leading NUL is kept. This is the form
// that every extended key takes in the expected output.
std::string Ext(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

struct Row {
  std::string name;
  std::vector<std::string> chunks;  // each fed by its own Feed call
  bool timedOut;                    // the escape delay ran out after the last chunk
  std::string expected;
};

// All chunks append to the same output, so a row's expected text covers the whole input. The
// caller owns the decoder and can still ask it afterwards whether anything is pending.
std::string Decode(KeyDecoder& decoder, const Row& row) {
  std::string out;
  for (const auto& chunk : row.chunks)
    decoder.Feed(chunk, out);
  if (row.timedOut) decoder.Timeout(out);
  return out;
}

// The table is built on the first call and shared after that. Where a sequence is cut must not
// matter: the chunks Esc O, then q Esc, then O r give 1 and 2, just as they would in one piece.
// Rows that expect nothing without a timeout cover both input that is dropped and input that is
// still waiting.
const std::vector<Row>& Rows() {
  // Esc followed by a letter is Alt with that letter, even across two reads, while Esc before a
  // digit stays a key of its own. Esc O is ambiguous because it also starts the keypad and
  // function key sequences, so it becomes Alt-O only after the delay; a bare Esc [ is dropped at
  // that point. A new Esc or a control byte inside a sequence cuts it short and is then decoded
  // itself: Esc [ 1 and Enter give just Enter. A character with no code page 437 code gives
  // nothing.
  static const std::vector<Row> rows = {
      // Ordinary keys.
      {"letter", {"a"}, false, "a"},
      {"ctrl-c passes through", {"\x03"}, false, "\x03"},
      {"enter", {"\r"}, false, "\r"},
      {"line feed is ctrl-j, not enter", {"\n"}, false, "\n"},
      {"enter then ctrl-j", {"\r\n"}, false, "\r\n"},
      {"ctrl-j then enter", {"\n", "\r"}, false, "\n\r"},
      // NUL (Ctrl-Space, Ctrl-@) is no key and leaves the next byte as it is.
      {"nul is no key", {Nul}, false, ""},
      {"nul then semicolon is not f1", {Nul + ";"}, false, ";"},
      {"nul then semicolon split", {Nul, ";"}, false, ";"},
      {"nul then p is not down", {Nul + "P"}, false, "P"},
      {"nul between letters", {"a" + Nul + Nul + "b"}, false, "ab"},
      {"esc nul", {E + Nul + ";"}, false, E + ";"},
      {"nul inside a sequence", {E + "[" + Nul + "A"}, false, "A"},
      {"delete byte is backspace", {"\x7f"}, false, "\b"},
      {"ctrl-h is backspace", {"\b"}, false, "\b"},
      {"tab", {"\t"}, false, "\t"},
      // xterm, normal and application cursor mode.
      {"up", {E + "[A"}, false, Ext(ScanUp)},
      {"down", {E + "[B"}, false, Ext(ScanDown)},
      {"right", {E + "[C"}, false, Ext(ScanRight)},
      {"left", {E + "[D"}, false, Ext(ScanLeft)},
      {"app up", {E + "OA"}, false, Ext(ScanUp)},
      {"app down", {E + "OB"}, false, Ext(ScanDown)},
      {"app right", {E + "OC"}, false, Ext(ScanRight)},
      {"app left", {E + "OD"}, false, Ext(ScanLeft)},
      {"xterm f1", {E + "OP"}, false, Ext(ScanF1)},
      {"xterm f2", {E + "OQ"}, false, Ext(ScanF2)},
      {"xterm f3", {E + "OR"}, false, Ext(ScanF3)},
      {"xterm f4", {E + "OS"}, false, Ext(ScanF4)},
      {"f5", {E + "[15~"}, false, Ext(ScanF5)},
      {"f6", {E + "[17~"}, false, Ext(ScanF6)},
      {"f7", {E + "[18~"}, false, Ext(ScanF7)},
      {"f8", {E + "[19~"}, false, Ext(ScanF8)},
      {"f9", {E + "[20~"}, false, Ext(ScanF9)},
      {"f10", {E + "[21~"}, false, Ext(ScanF10)},
      {"home csi", {E + "[H"}, false, Ext(ScanHome)},
      {"home ss3", {E + "OH"}, false, Ext(ScanHome)},
      {"home vt220", {E + "[1~"}, false, Ext(ScanHome)},
      {"home rxvt", {E + "[7~"}, false, Ext(ScanHome)},
      {"end csi", {E + "[F"}, false, Ext(ScanEnd)},
      {"end ss3", {E + "OF"}, false, Ext(ScanEnd)},
      {"end vt220", {E + "[4~"}, false, Ext(ScanEnd)},
      {"end rxvt", {E + "[8~"}, false, Ext(ScanEnd)},
      {"ins", {E + "[2~"}, false, Ext(ScanIns)},
      {"del", {E + "[3~"}, false, Ext(ScanDel)},
      {"pgup", {E + "[5~"}, false, Ext(ScanPgUp)},
      {"pgdn", {E + "[6~"}, false, Ext(ScanPgDn)},
      // st with the keypad in its normal mode; never F1.
      {"st delete", {E + "[P"}, false, Ext(ScanDel)},
      {"st insert", {E + "[4h"}, false, Ext(ScanIns)},
      {"st delete split", {E + "[", "P"}, false, Ext(ScanDel)},
      {"st insert split", {E + "[4", "h"}, false, Ext(ScanIns)},
      {"csi q is not f2", {E + "[Q"}, false, ""},
      {"a count before p is not f1", {E + "[2P"}, false, ""},
      {"modified keypad enter in csi form is nothing", {E + "[1;5M"}, false, ""},
      // The numeric keypad in application mode types what its keys show.
      {"keypad 0", {E + "Op"}, false, "0"},
      {"keypad 5", {E + "Ou"}, false, "5"},
      {"keypad 9", {E + "Oy"}, false, "9"},
      {"keypad point", {E + "On"}, false, "."},
      {"keypad enter", {E + "OM"}, false, "\r"},
      {"keypad plus minus times divide",
       {E + "Ok" + E + "Om" + E + "Oj" + E + "Oo"},
       false,
       "+-*/"},
      {"keypad digits split", {E + "O", "q" + E, "Or"}, false, "12"},
      // PuTTY and rxvt function keys, the Linux console's.
      {"putty f1", {E + "[11~"}, false, Ext(ScanF1)},
      {"putty f2", {E + "[12~"}, false, Ext(ScanF2)},
      {"putty f3", {E + "[13~"}, false, Ext(ScanF3)},
      {"putty f4", {E + "[14~"}, false, Ext(ScanF4)},
      {"linux f1", {E + "[[A"}, false, Ext(ScanF1)},
      {"linux f2", {E + "[[B"}, false, Ext(ScanF2)},
      {"linux f3", {E + "[[C"}, false, Ext(ScanF3)},
      {"linux f4", {E + "[[D"}, false, Ext(ScanF4)},
      {"linux f5", {E + "[[E"}, false, Ext(ScanF5)},
      // Modifiers are ignored.
      {"ctrl up", {E + "[1;5A"}, false, Ext(ScanUp)},
      {"shift f1", {E + "[1;2P"}, false, Ext(ScanF1)},
      {"ctrl del", {E + "[3;5~"}, false, Ext(ScanDel)},
      {"shift f5", {E + "[15;2~"}, false, Ext(ScanF5)},
      {"old xterm ctrl f1", {E + "O5P"}, false, Ext(ScanF1)},
      {"rxvt shift ins", {E + "[2$"}, false, Ext(ScanIns)},
      {"rxvt ctrl pgup", {E + "[5^"}, false, Ext(ScanPgUp)},
      // Sequences split across reads.
      {"split after esc", {E, "[A"}, false, Ext(ScanUp)},
      {"split in parameters", {E + "[1", "5~"}, false, Ext(ScanF5)},
      {"split ss3", {E + "O", "P"}, false, Ext(ScanF1)},
      {"split linux", {E + "[[", "A"}, false, Ext(ScanF1)},
      {"split byte by byte", {E, "[", "1", "7", "~"}, false, Ext(ScanF6)},
      {"two keys in one read", {E + "[A" + E + "[B"}, false, Ext(ScanUp) + Ext(ScanDown)},
      // Esc on its own and with what follows it.
      {"esc waits for the delay", {E}, false, ""},
      {"lone esc", {E}, true, E},
      {"esc esc", {E + E}, true, E + E},
      {"esc then key in the next read", {E, "x"}, false, Ext(45)},
      {"alt a", {E + "a"}, false, Ext(30)},
      {"alt m", {E + "m"}, false, Ext(50)},
      {"alt z", {E + "z"}, false, Ext(44)},
      {"alt capital q", {E + "Q"}, false, Ext(16)},
      {"alt o when nothing follows", {E + "O"}, true, Ext(24)},
      {"esc digit", {E + "1"}, false, E + "1"},
      {"esc enter", {E + "\r"}, false, E + "\r"},
      {"esc backspace", {E + "\x7f"}, false, E + "\b"},
      {"esc then up", {E + E + "[A"}, false, E + Ext(ScanUp)},
      // Unknown or broken sequences vanish whole, never as Esc plus junk.
      {"unknown csi", {E + "[Z"}, false, ""},
      {"unknown tilde key", {E + "[99~x"}, false, "x"},
      {"unknown ss3", {E + "Oz"}, false, ""},
      {"keypad 8 (once an unknown ss3)", {E + "Ox"}, false, "8"},
      {"keypad five", {E + "[E"}, false, ""},
      {"private parameters", {E + "[?1;2c"}, false, ""},
      {"sgr mouse", {E + "[<0;5;5M"}, false, ""},
      {"intermediate byte", {E + "[1 q"}, false, ""},
      {"unknown linux key", {E + "[[Zq"}, false, "q"},
      {"unknown then key", {E + "[Zq"}, false, "q"},
      {"unfinished csi", {E + "[1"}, true, ""},
      {"bare csi", {E + "["}, true, ""},
      {"unfinished linux", {E + "[["}, true, ""},
      {"unfinished csi waits", {E + "[15"}, false, ""},
      {"csi cut by a new key", {E + "[1" + E + "[A"}, false, Ext(ScanUp)},
      {"csi cut by a letter key", {E + "[1\r"}, false, "\r"},
      {"long csi", {E + "[" + std::string(40, '1') + "~"}, false, ""},
      // UTF-8 input.
      {"e acute", {"\xc3\xa9"}, false, "\x82"},
      {"u umlaut", {"\xc3\xbc"}, false, "\x81"},
      {"box glyph", {"\xe2\x95\x94"}, false, "\xc9"},
      {"euro has no cp437 code", {"\xe2\x82\xac"}, false, ""},
      {"arrow glyph is not esc", {"\xe2\x86\x90"}, false, ""},
      {"emoji", {"\xf0\x9f\x98\x80"}, false, ""},
      {"split character", {"\xc3", "\xa9"}, false, "\x82"},
      {"character waits", {"\xe2\x95"}, false, ""},
      {"unfinished character", {"\xe2\x95"}, true, ""},
      {"stray continuation",
       {"\x80"
        "a"},
       false,
       "a"},
      {"invalid byte",
       {"\xff"
        "a"},
       false,
       "a"},
      {"broken character",
       {"\xc3"
        "a"},
       false,
       "a"},
      {"overlong", {"\xc0\xaf"}, false, ""},
      {"overlong three bytes", {"\xe0\x80\xaf"}, false, ""},
      {"surrogate", {"\xed\xa0\x80"}, false, ""},
      {"esc then character", {E + "\xc3\xa9"}, false, E + "\x82"},
  };
  return rows;
}

TEST(KeyDecoderTest, DecodesEachSequence) {
  for (const auto& row : Rows()) {
    // A new decoder for each row, so bytes held back by an unfinished one cannot join the next
    // row's input.
    KeyDecoder decoder;
    const std::string out = Decode(decoder, row);
    // The failure message uses key notation because the raw output holds NULs and control bytes.
    EXPECT_EQ(out, row.expected) << row.name << ": got " << KeyScriptNotation(out);
    // After the delay ran out nothing may be held back.
    if (row.timedOut) {
      EXPECT_FALSE(decoder.Pending()) << row.name;
    }
  }
}

// Pending has to follow the sequence: true while Esc [ could still become a key, and false as soon
// as the tilde ends it, with no timeout needed.
TEST(KeyDecoderTest, HoldsNothingBackOnceAKeyIsComplete) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(E + "[", out);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("6~", out);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(out, Ext(ScanPgDn));
}

TEST(KeyDecoderTest, AddedSequences) {
  KeyDecoder decoder;
  decoder.AddSequence(E + "Ow", ScanHome);  // unknown before
  decoder.AddSequence(E + "[H", ScanEnd);   // wins over the built-in meaning
  decoder.AddSequence("\x7f", ScanDel);     // a single byte stays an ordinary key
  decoder.AddSequence(E + "[25~", ScanF10);
  std::string out;
  // The input stops in the middle of the added Esc [25~. What is there, Esc [2, is also the start
  // of the built-in Ins sequence Esc [2~, so the decoder must wait and not settle on either.
  decoder.Feed(E + "Ow" + E + "[H\x7f" + E + "[2", out);
  EXPECT_EQ(out, Ext(ScanHome) + Ext(ScanEnd) + "\b");
  decoder.Feed("5~", out);
  // Feed appends to the string it is given, so the keys from the first call are still in front of
  // F10.
  EXPECT_EQ(out, Ext(ScanHome) + Ext(ScanEnd) + "\b" + Ext(ScanF10));
}

// Whole numbers from 0 to 10000 are taken as they are, both ends included. An unset variable or
// any other text gives 50: 10001 is just out of range, 99999999999 does not fit a 32-bit int, and
// a sign, a leading space or a unit after the digits spoils the value.
TEST(KeyDecoderTest, EscapeDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    int milliseconds;
  };
  const Case cases[] = {
      {nullptr, 50}, {"", 50},    {"0", 0},   {"25", 25},   {"1000", 1000}, {"10000", 10000},
      {"10001", 50}, {"abc", 50}, {"-5", 50}, {"20ms", 50}, {" 20", 50},    {"99999999999", 50},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeDelayFromEnvironment(c.value), c.milliseconds)
        << (c.value != nullptr ? c.value : "unset");
}

// Every named key, and every byte sequence, survives notation and back.
TEST(KeyScriptTest, NamesRoundTrip) {
  // Going from name to bytes and back must return the same name, so two names in the table cannot
  // share the same bytes: one of them would come back as the other.
  for (const auto& key : KeyNames) {
    const std::string name = "<" + std::string(key.name) + ">";
    const std::string bytes = KeyScript(name);
    EXPECT_EQ(KeyScriptNotation(bytes), name);
    const int code = key.extended ? ExtendedKeyBase + key.code : key.code;
    // An extended key is a NUL plus its code, two bytes in all; an ordinary key is its code alone.
    EXPECT_EQ(bytes.size(), key.extended ? 2U : 1U) << name;
    EXPECT_EQ(bytes.back(), static_cast<char>(code & 0xff)) << name;
  }
  // The Key constants of extended keys include ExtendedKeyBase, which is taken off here because
  // Ext expects the bare scan code.
  const std::string expected = Ext(KeyF1 - ExtendedKeyBase) + Ext(KeyPgDn - ExtendedKeyBase) + E +
                               Ext(KeyDel - ExtendedKeyBase);
  EXPECT_EQ(KeyScript("<F1><PgDn><Esc><Del>"), expected);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string bytes = KeyScript(std::string("<Alt-") + letter + ">");
    // AltScanCode gives a result that must be dereferenced; it has to hold a value for each letter
    // from a to z.
    EXPECT_EQ(bytes, Ext(*AltScanCode(letter)));
    // The script accepts a small letter but the notation writes a capital, so the text changes
    // while the bytes do not. Subtracting 32 makes the ASCII capital: a is 97 and A is 65.
    EXPECT_EQ(KeyScriptNotation(bytes),
              std::string("<Alt-") + static_cast<char>(letter - 32) + ">");
  }
  // Only the opening bracket needs an escape, since it alone starts a key name; a closing one with
  // no name before it stands for itself.
  EXPECT_EQ(KeyScriptNotation("a<b>"), "a<lt>b>");
  // Goes through all 256 byte values, including those that have no key name.
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    EXPECT_EQ(KeyScript(KeyScriptNotation(one)), one) << first;
    // The neighbours are chosen to confuse the notation: a NUL in front makes the byte look like a
    // scan code, and brackets around it make it look like a key name.
    for (const std::string& keys : {one + "x", std::string(1, '\0') + one, "<" + one + ">"})
      EXPECT_EQ(KeyScript(KeyScriptNotation(keys)), keys) << KeyScriptNotation(keys);
  }
  // An unknown name is an error and is not typed out as plain characters, so a misspelt key in a
  // test script cannot pass unnoticed.
  EXPECT_THROW(KeyScript("<NoSuchKey>"), std::invalid_argument);
}

// In UTF-8 the byte E9 starts a three-byte character and would be held back. With UTF-8 off both
// high bytes come out at once, while escape sequences are still decoded.
TEST(KeyDecoderTest, WithoutUtf8HighBytesPassThrough) {
  KeyDecoder decoder(false);
  std::string out;
  decoder.Feed("\xe9\x82" + E + "[A", out);
  EXPECT_EQ(out, "\xe9\x82" + Ext(ScanUp));
}

}  // namespace
}  // namespace grocer
