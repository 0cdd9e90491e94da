#include "cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace grocer {
namespace {

// The ASCII stand-ins of terminals without UTF-8: letters lose their accents, frames
// stay lines and corners, and only what has no letter is "?".
TEST(Cp437Test, AsciiStandIns) {
  struct Case {
    std::string glyph;  // as UTF-8
    char ascii;
  };
  const Case cases[] = {
      {"é", 'e'}, {"Ü", 'U'}, {"ñ", 'n'}, {"Ñ", 'N'}, {"Ç", 'C'}, {"ü", 'u'},
      {"â", 'a'}, {"Å", 'A'}, {"É", 'E'}, {"ô", 'o'}, {"ÿ", 'y'}, {"Ö", 'O'},
      {"á", 'a'}, {"ú", 'u'}, {"æ", 'a'}, {"Æ", 'A'}, {"ß", 's'}, {"ƒ", 'f'},
      {"ª", 'a'}, {"º", 'o'}, {"¢", '?'}, {"£", '?'}, {"¥", '?'}, {"½", '?'},
      {"π", '?'}, {"░", '?'}, {"╔", '+'}, {"═", '-'}, {"║", '|'}, {"┌", '+'},
      {"─", '-'}, {"│", '|'}, {"↑", '^'}, {"↓", 'v'}, {"A", 'A'}, {"~", '~'},
  };
  for (const auto& c : cases) {
    std::uint8_t code = 0;
    for (int ch = 0; ch < 256; ++ch)
      if (Cp437ToUtf8(std::string(1, static_cast<char>(ch))) == c.glyph)
        code = static_cast<std::uint8_t>(ch);
    ASSERT_NE(code, 0) << c.glyph;
    EXPECT_EQ(Cp437ToAscii(code), c.ascii) << c.glyph;
  }
  EXPECT_EQ(Cp437ToAscii(0), ' ');
}

}  // namespace
}  // namespace grocer
