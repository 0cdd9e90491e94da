/*
 * Checks the conversions between numbers and text: the fixed-size field used in files, two ways of
 * showing a number on screen, and the reading of typed text. Each test runs a table of values
 * through one function, and RealField is also read back through ParseReal. FixedText treats its
 * width as a minimum and may grow past it, while FittedText treats it as a maximum and gives up
 * decimals to stay inside.
 */
#include <gtest/gtest.h>

#include "numbers.h"
#include "text_reader.h"

namespace grocer {
namespace {

// The field is 17 characters: a minus or a blank, one digit, the point, ten decimals, and E with
// its sign and two digits.
TEST(RealField, ScientificFormWithElevenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding can carry through all the digits: 9.999999999951 has 51 after its eleventh digit,
  // becomes 10.000000000 and so gets exponent 01. Negative zero is written without a minus.
  for (const Case& c : {
           Case{0.0, " 0.0000000000E+00"},
           Case{1.29, " 1.2900000000E+00"},
           Case{0.75, " 7.5000000000E-01"},
           Case{-12.0, "-1.2000000000E+01"},
           Case{3.75, " 3.7500000000E+00"},
           Case{1234.56, " 1.2345600000E+03"},
           Case{12345678901.0, " 1.2345678901E+10"},
           Case{123456789015.0, " 1.2345678902E+11"},  // twelfth digit 5 rounds up
           Case{123456789014.0, " 1.2345678901E+11"},
           Case{9.999999999951, " 1.0000000000E+01"},  // the carry raises the exponent
           Case{-0.000123, "-1.2300000000E-04"},
           Case{-0.0, " 0.0000000000E+00"},
       }) {
    EXPECT_EQ(RealField(c.value), c.text) << c.value;
  }
}

TEST(RealField, ReadsBackAsWritten) {
  // None of these values needs more than eleven digits, so writing them loses nothing.
  for (const double value : {0.0, 1.29, 0.75, -12.0, 1234.56, 0.1, 99.99, 2.5e-7}) {
    const std::string text = RealField(value);
    ASSERT_EQ(text.size(), 17u);
    // Only the 16 characters after the sign column are parsed; the comparison below puts the sign
    // back.
    const auto back = ParseReal(text.substr(1));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_DOUBLE_EQ(value < 0 ? -*back : *back, value) << text;
  }
}

TEST(FixedText, RoundsHalfAwayFromZeroOnElevenDigits) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  // Rounding goes in two steps, first to eleven digits and then to the decimals asked for, which
  // is why 1.005 gives 1.01. A value that rounds to zero loses its minus, as -0.001 does. Width 0
  // means no padding.
  for (const Case& c : {
           Case{1.29, 5, 2, " 1.29"},
           // The binary 1.00499999... is 1.0050000000 in 11 digits.
           Case{1.005, 5, 2, " 1.01"},
           Case{0.125, 5, 2, " 0.13"},
           Case{1.294, 5, 2, " 1.29"},
           Case{0.0, 6, 2, "  0.00"},
           Case{125.0, 5, 2, "125.00"},  // wider when it needs more room
           Case{0.5, 2, 0, " 1"},
           Case{0.4, 2, 0, " 0"},
           Case{2.5, 2, 0, " 3"},
           Case{-2.5, 2, 0, "-3"},
           Case{100.0, 2, 0, "100"},
           Case{9.995, 5, 2, "10.00"},
           Case{0.004, 5, 2, " 0.00"},
           Case{0.005, 5, 2, " 0.01"},
           Case{-0.001, 5, 2, " 0.00"},
           Case{3.75, 6, 2, "  3.75"},
           Case{7, 6, 0, "     7"},
           Case{180, 6, 0, "   180"},
           Case{1234.56, 0, 2, "1234.56"},
       }) {
    EXPECT_EQ(FixedText(c.value, c.width, c.decimals), c.text)
        << c.value << ":" << c.width << ":" << c.decimals;
  }
}

// The closest a field of that width can show the value; the "0" before a point goes
// only where the text would not fit with it.
TEST(FittedText, AsManyDecimalsAsFit) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  // The fit is judged after rounding: 99.999 becomes 100.00, one character too many for 5, so it
  // shows as 100.0. 99999.5 rounds to six digits even without decimals, so stars fill the field.
  // Short results are not padded.
  for (const Case& c : {
           Case{5, 2, 1, "5"},           Case{12, 2, 1, "12"},        Case{0.5, 2, 1, ".5"},
           Case{0.4, 2, 1, ".4"},        Case{0.25, 2, 1, ".3"},      Case{1.5, 2, 1, "2"},
           Case{99.5, 2, 1, "**"},       Case{150, 2, 1, "**"},       Case{0, 2, 1, "0"},
           Case{-0.5, 2, 1, "-1"},       Case{-0.5, 3, 1, "-.5"},     Case{1.29, 5, 2, "1.29"},
           Case{1.294, 5, 2, "1.29"},    Case{0.5, 5, 2, "0.50"},     Case{125, 5, 2, "125.0"},
           Case{99.999, 5, 2, "100.0"},  Case{1234.56, 5, 2, "1235"}, Case{99999.4, 5, 2, "99999"},
           Case{99999.5, 5, 2, "*****"}, Case{-12.5, 5, 2, "-12.5"},  Case{0.125, 3, 2, ".13"},
           Case{0.04, 2, 1, "0"},
       }) {
    EXPECT_EQ(FittedText(c.value, c.width, c.decimals), c.text)
        << c.value << ":" << c.width << ":" << c.decimals;
  }
}

TEST(TextToNumber, OneNumberOrZero) {
  struct Case {
    const char* text;
    double value;
  };
  // The whole text must be one number: 1.2.3 gives 0, not 1.2. Blanks may stand before it but not
  // after it. Since unreadable text also gives 0, the result alone does not tell it from a typed
  // zero.
  for (const Case& c : {
           Case{"12", 12},    Case{".5", 0.5},  Case{"5.", 5},     Case{"  3", 3},
           Case{" 5", 5},     Case{"00.00", 0}, Case{"50.00", 50}, Case{"12.5", 12.5},
           Case{"1.2e1", 12}, Case{"-4", -4},   Case{"", 0},       Case{"  ", 0},
           Case{".", 0},      Case{"..", 0},    Case{"1.2.3", 0},  Case{"3 ", 0},
           Case{"1,5", 0},    Case{"abc", 0},   Case{"1e", 0},
       }) {
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace grocer
