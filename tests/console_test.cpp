/*
 * Drives a Console through its public calls and compares the resulting cells, attributes and
 * cursor with worked-out values. Two coordinate systems meet here: GotoXY, WhereX and WhereY count
 * from 1 inside the current window, while Row, At, SetWindow and ScrollRect take screen positions.
 * The tests build their own Console, so they share no state and can run in any order. Within a
 * test the steps depend on each other, because window, cursor and attribute carry over from call
 * to call.
 */
#include <gtest/gtest.h>

#include "console.h"
#include "headless.h"

namespace grocer {
namespace {

// Both ends are included and ignore the window, so a test can read one cell past an edge to show
// that nothing spilled over it.
std::string Row(const Console& console, int row, int first = 1, int last = ConsoleCols) {
  return ScreenText(console, row, first, last);
}

TEST(Console, WindowClipsAndOffsetsOutput) {
  Console console;
  console.SetWindow(Rect{.left = 11, .top = 6, .right = 15, .bottom = 8});
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
  console.GotoXY(Position{.col = 2, .row = 2});
  console.Write("ab");
  // Window position 2,2 is screen column 12, row 7. The slice starts at column 10, so two blanks
  // come before "ab".
  EXPECT_EQ(Row(console, 7, 10, 16), "  ab   ");
  EXPECT_EQ(console.WhereX(), 4);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST(Console, GotoOutsideTheWindowIsIgnored) {
  Console console;
  console.SetWindow(Rect{.left = 11, .top = 6, .right = 15, .bottom = 8});
  console.GotoXY(Position{.col = 3, .row = 2});
  // The window is 5 columns by 3 rows, and each pair breaks just one bound. The cursor must stay
  // at 3,2 rather than move to the nearest valid cell.
  for (auto [col, row] : {std::pair{0, 1}, {6, 1}, {1, 4}, {1, 0}}) {
    console.GotoXY(Position{.col = col, .row = row});
    EXPECT_EQ(console.WhereX(), 3);
    EXPECT_EQ(console.WhereY(), 2);
  }
}

TEST(Console, InvalidWindowIsIgnored) {
  Console console;
  console.SetWindow(Rect{.left = 5, .top = 5, .right = 10, .bottom = 10});
  // In turn: left below 1, right past 80, bottom past 25, right before left, bottom before top.
  for (const Rect r : {Rect{.left = 0, .top = 1, .right = 10, .bottom = 10},
                       Rect{.left = 1, .top = 1, .right = 81, .bottom = 10},
                       Rect{.left = 1, .top = 1, .right = 10, .bottom = 26},
                       Rect{.left = 10, .top = 1, .right = 9, .bottom = 10},
                       Rect{.left = 1, .top = 10, .right = 10, .bottom = 9}}) {
    console.SetWindow(r);
    EXPECT_EQ(console.Window().left, 5);
    EXPECT_EQ(console.Window().bottom, 10);
  }
}

TEST(Console, WriteWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  Console console;
  console.SetWindow(Rect{.left = 1, .top = 1, .right = 4, .bottom = 2});
  console.Write("abcdefgh");
  // "abcd" scrolled out; the last cell's write moved the cursor past the end and scrolled.
  EXPECT_EQ(Row(console, 1, 1, 5), "efgh ");
  // Eight characters fill the eight cells exactly, so the wrap happens at once and does not wait
  // for a ninth character.
  EXPECT_EQ(Row(console, 2, 1, 5), "     ");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST(Console, WritingTheLastCellOfTheScreenScrollsItUp) {
  Console console;
  console.GotoXY(Position{.col = 1, .row = 1});
  console.Write("top");
  // With no window set, the whole 80 by 25 screen scrolls, which is why the X is then found on row
  // 24.
  console.GotoXY(Position{.col = 80, .row = 25});
  console.Write("X");
  EXPECT_EQ(Row(console, 24, 80, 80), "X");
  EXPECT_EQ(Row(console, 1, 1, 3), "   ");
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 25);
}

TEST(Console, ClippedWriteStopsAtTheRightEdgeWithoutScrolling) {
  Console console;
  console.SetWindow(Rect{.left = 3, .top = 3, .right = 8, .bottom = 4});
  console.GotoXY(Position{.col = 4, .row = 2});
  console.WriteClipped("abcdef\r\n");
  // The window is 6 wide and writing starts in its column 4, so only "abc" fits. The cursor then
  // rests on column 6, not beyond it.
  EXPECT_EQ(Row(console, 4, 3, 9), "   abc ");
  EXPECT_EQ(Row(console, 3, 3, 8), "      ") << "no scroll";
  EXPECT_EQ(console.WhereX(), 6);
  EXPECT_EQ(console.WhereY(), 2);
  console.GotoXY(Position{.col = 1, .row = 1});
  console.WriteClipped("\x01\x0d");  // control codes are glyphs here
  EXPECT_EQ(Row(console, 3, 3, 4), "☺♪");
  EXPECT_EQ(console.WhereX(), 3);
}

TEST(Console, ControlCharacters) {
  Console console;
  console.SetWindow(Rect{.left = 3, .top = 3, .right = 12, .bottom = 5});
  // After "abc" the cursor is in column 4; the backspace takes it to 3, where X replaces the c.
  console.Write("abc\bX");
  EXPECT_EQ(Row(console, 3, 3, 6), "abX ");
  console.Write("\rY");
  EXPECT_EQ(Row(console, 3, 3, 6), "YbX ");
  console.Write("\nZ");  // line feed keeps the column
  EXPECT_EQ(Row(console, 4, 3, 6), " Z  ");
  console.GotoXY(Position{.col = 1, .row = 1});
  console.Write("\b");  // backspace stops at the left edge
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.Write("\a\a"), 2);  // bells are counted, not drawn
  EXPECT_EQ(Row(console, 3, 3, 4), "Yb");
  console.GotoXY(Position{.col = 1, .row = 3});
  console.Write("\r\n");  // a line end on the last row scrolls the window
  EXPECT_EQ(Row(console, 3, 3, 6), " Z  ");
}

TEST(Console, ClearScreenAndClearToEndOfLineUseTheCurrentAttribute) {
  Console console;
  console.Write("hello world");
  console.SetWindow(Rect{.left = 2, .top = 1, .right = 8, .bottom = 2});
  console.SetTextBackground(1);
  console.GotoXY(Position{.col = 3, .row = 1});
  console.ClearToEndOfLine();
  // Window column 3 is screen column 4, so columns 4 to 8 are blanked and "rld", right of the
  // window, survives.
  EXPECT_EQ(Row(console, 1, 1, 12), "hel     rld ");
  EXPECT_EQ(console.At(4, 1).attr, 0x17);
  EXPECT_EQ(console.At(9, 1).attr, 0x07);
  EXPECT_EQ(console.WhereX(), 3);
  console.ClearScreen();
  EXPECT_EQ(console.At(2, 2).attr, 0x17);
  EXPECT_EQ(console.At(9, 2).attr, 0x07);
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
}

TEST(Console, ColoursAndBlink) {
  Console console;
  struct Case {
    int color;
    int background;
    std::uint8_t attr;
  };
  // The low four bits hold the colour, the next three the background, the top bit blink. Colour 27
  // is 16 + 11, giving 0x80 + 0x0B = 0x8B; background 11 keeps only its low three bits, 3, giving
  // 0x3E with colour 14.
  for (const Case& c : {Case{15, 0, 0x0F}, Case{27, 0, 0x8B}, Case{14, 11, 0x3E}, Case{0, 3, 0x30},
                        Case{31, 1, 0x9F}}) {
    console.SetTextAttr(0);
    console.SetTextColor(c.color);
    console.SetTextBackground(c.background);
    EXPECT_EQ(console.TextAttr(), c.attr) << c.color << " on " << c.background;
  }
  // A colour below 16 must also clear a blink bit set earlier.
  console.SetTextAttr(0x8B);
  console.SetTextColor(15);
  EXPECT_EQ(console.TextAttr(), 0x0F);
}

TEST(Console, ScrollRectangleUpAndDown) {
  Console console;
  for (int row = 1; row <= 4; ++row) {
    console.GotoXY(Position{.col = 1, .row = row});
    console.Write(std::string(6, static_cast<char>('a' + row - 1)));
  }
  console.GotoXY(Position{.col = 5, .row = 5});
  // Only columns 2 to 4 move. The row freed at the bottom takes the attribute passed in, not the
  // current one.
  console.ScrollRect(ScrollDirection::Up, Rect{.left = 2, .top = 1, .right = 4, .bottom = 4}, 0x1F);
  EXPECT_EQ(Row(console, 1, 1, 6), "abbbaa");
  EXPECT_EQ(Row(console, 3, 1, 6), "cdddcc");
  EXPECT_EQ(Row(console, 4, 1, 6), "d   dd");
  EXPECT_EQ(console.At(3, 4).attr, 0x1F);
  // The row blanked by the first scroll is pushed out at the bottom, so rows 2 to 4 become whole
  // again and row 1 gets the gap.
  console.ScrollRect(ScrollDirection::Down, Rect{.left = 2, .top = 1, .right = 4, .bottom = 4},
                     0x07);
  EXPECT_EQ(Row(console, 1, 1, 6), "a   aa");
  EXPECT_EQ(Row(console, 2, 1, 6), "bbbbbb");
  EXPECT_EQ(Row(console, 4, 1, 6), "dddddd");
  EXPECT_EQ(console.WhereX(), 5);
  EXPECT_EQ(console.WhereY(), 5);
}

}  // namespace
}  // namespace grocer
