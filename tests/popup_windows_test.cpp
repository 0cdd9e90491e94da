/*
 * Opens, nests, refuses and closes framed windows on a headless screen, then compares the drawn
 * cells, colours, cursor and recorded sounds. OpenWindow returns true when it refuses, so the
 * accepting tests expect false. An accepted window is pushed on a stack that CloseWindow pops,
 * which brings back the previous window, colours and cursor but leaves the drawn cells alone. The
 * platform keeps recording tones and delays until it is replaced, so silence can be checked at the
 * end of a test.
 */
#include <gtest/gtest.h>

#include "crt.h"
#include "popup_windows.h"
#include "scenario.h"

namespace grocer {
namespace {

class WindowsTest : public testing::HeadlessFixture {
 protected:
  // The three tones of the error beep, as recorded.
  static std::vector<int> BeepTones() { return {200, 350, 100, 0}; }
  std::vector<int> Tones() const {
    std::vector<int> hertz;
    for (const ToneEvent& tone : platform_.Tones())
      hertz.push_back(tone.hertz);
    return hertz;
  }
};

TEST_F(WindowsTest, MainMenuFrameWithCentredTitle) {
  EXPECT_FALSE(
      OpenWindow(Rect{.left = 7, .top = 1, .right = 72, .bottom = 24}, 15, 0, "[Main Menu]"));
  const auto rows = ScreenRows();
  EXPECT_EQ(rows[0], "      ╔═══════════════════════════[Main Menu]══════════════════════════╗");
  EXPECT_EQ(rows[1], "      ║                                                                ║");
  EXPECT_EQ(rows[22], rows[1]);
  EXPECT_EQ(rows[23], "      ╚════════════════════════════════════════════════════════════════╝");
  // The active window is the frame less one cell on each side, so writing inside cannot touch the
  // border.
  EXPECT_EQ(Crt().Window().left, 8);
  EXPECT_EQ(Crt().Window().top, 2);
  EXPECT_EQ(Crt().Window().right, 71);
  EXPECT_EQ(Crt().Window().bottom, 23);
  EXPECT_TRUE(Tones().empty());
}

TEST_F(WindowsTest, TitleCentring) {
  struct Case {
    int left;
    int right;
    std::string title;
    std::string topEdge;
  };
  // An odd leftover cell goes to the left of the title: "abc" in 8 inner cells leaves 5, split 3
  // and 2.
  for (const Case& c : {
           Case{1, 10, "", "╔════════╗"},
           Case{1, 10, "ab", "╔═══ab═══╗"},
           Case{1, 10, "abc", "╔═══abc══╗"},
           Case{1, 10, "abcdefgh", "╔abcdefgh╗"},
           Case{1, 10, "abcdefghij", "╔abcdefghij╗"},  // longer than the frame: the edge grows
           Case{1, 6, "abcdefghij", "╔abcdefghij╗"},
           Case{5, 9, "abcdef", "╔abcdef╗"},
       }) {
    ClrScr();
    DrawFrame(Rect{.left = c.left, .top = 1, .right = c.right, .bottom = 3}, c.title);
    const std::string row = ScreenText(Screen(), 1, c.left);
    // Only the length of the expected edge is compared, so cells to its right are not checked.
    EXPECT_EQ(row.substr(0, c.topEdge.size()), c.topEdge) << c.title;
  }
}

TEST_F(WindowsTest, FrameIsDrawnInTheCallersColoursAndTheInsideInItsOwn) {
  TextColor(14);
  TextBackground(1);
  GotoXY(Position{.col = 3, .row = 4});
  ASSERT_FALSE(OpenWindow(Rect{.left = 10, .top = 5, .right = 20, .bottom = 9}, 15, 0, "t"));
  // An attribute is background * 16 + foreground: yellow 14 on blue 1 gives 0x1E, and 15 on 0
  // gives 0x0F.
  EXPECT_EQ(Screen().At(10, 5).attr, 0x1E);
  EXPECT_EQ(Screen().At(20, 9).attr, 0x1E);
  EXPECT_EQ(Screen().At(11, 6).attr, 0x0F);
  EXPECT_EQ(TextAttr(), 0x0F);
  // The cursor is counted from the window's own corner, so a new window starts at column 1.
  EXPECT_EQ(WhereX(), 1);
  Write("in");
  CloseWindow();
  EXPECT_EQ(TextAttr(), 0x1E);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(Crt().Window().right, 80);
  EXPECT_EQ(ScreenText(Screen(), 6, 10, 14), "║in  ");  // the window stays on the screen
}

TEST_F(WindowsTest, NestedWindowsRestoreTheOuterWindowAndItsCursor) {
  ASSERT_FALSE(OpenWindow(Rect{.left = 2, .top = 2, .right = 40, .bottom = 20}, 15, 0, "outer"));
  GotoXY(Position{.col = 5, .row = 6});
  ASSERT_FALSE(OpenWindow(Rect{.left = 10, .top = 10, .right = 30, .bottom = 15}, 14, 0, "inner"));
  CloseWindow();
  // The outer window's inside, 3 to 39 by 3 to 19, must return, not the whole screen.
  EXPECT_EQ(Crt().Window().left, 3);
  EXPECT_EQ(Crt().Window().bottom, 19);
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 6);
  CloseWindow();
  CloseWindow();  // nothing open: no effect, no sound
  EXPECT_EQ(Crt().Window().left, 1);
  EXPECT_TRUE(Tones().empty());
}

TEST_F(WindowsTest, RefusedFramesBeepAndChangeNothing) {
  struct Case {
    int left, top, right, bottom;
  };
  // Four frames reach off the screen, four are two cells wide or high and so have no inside, and
  // two have their edges reversed.
  for (const Case& c :
       {Case{0, 1, 80, 25}, Case{1, 0, 80, 25}, Case{1, 1, 81, 25}, Case{1, 1, 80, 26},
        Case{79, 1, 80, 25}, Case{1, 24, 80, 25}, Case{5, 5, 6, 10}, Case{5, 5, 10, 6},
        Case{10, 5, 5, 10}, Case{5, 10, 10, 5}}) {
    // A cursor and colour other than the defaults make an unwanted change by a refused call
    // visible.
    GotoXY(Position{.col = 4, .row = 4});
    TextColor(14);
    const auto before = ScreenRows();
    EXPECT_TRUE(OpenWindow(Rect{.left = c.left, .top = c.top, .right = c.right, .bottom = c.bottom},
                           15, 0, "x"))
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(Tones(), BeepTones());
    EXPECT_EQ(Platform().Delays(), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ScreenRows(), before);
    EXPECT_EQ(Windows.WindowCount, 0);
    EXPECT_EQ(WhereX(), 4);
    EXPECT_EQ(TextAttr(), 0x0E);
    // A fresh platform drops the recorded tones and delays; otherwise the second case would find
    // two beeps.
    platform_ = HeadlessPlatform();
  }
}

TEST_F(WindowsTest, SmallestAndLargestFramesAreAccepted) {
  EXPECT_FALSE(OpenWindow(Rect{.left = 5, .top = 5, .right = 7, .bottom = 7}, 15, 0,
                          ""));  // a one-cell inside
  EXPECT_EQ(Crt().Window().left, 6);
  EXPECT_EQ(Crt().Window().right, 6);
  CloseWindow();
  EXPECT_FALSE(OpenWindow(Rect{.left = 1, .top = 1, .right = 80, .bottom = 25}, 15, 0, ""));
  CloseWindow();
  // The bottom-right corner went into the screen's last cell, which scrolled it up.
  EXPECT_EQ(ScreenText(Screen(), 24, 1, 1), "╚");
  EXPECT_EQ(ScreenText(Screen(), 24, 80, 80), "╝");
  EXPECT_EQ(ScreenText(Screen(), 25, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(Tones().empty());
}

TEST_F(WindowsTest, StackOfTen) {
  // The last of these, i = 9, is still a valid frame from 10,10 to 60,20, so none is refused for
  // its shape.
  for (int i = 0; i < MaxWindows; ++i)
    ASSERT_FALSE(
        OpenWindow(Rect{.left = 1 + i, .top = 1 + i, .right = 60, .bottom = 20}, 15, 0, ""));
  // Refused only because the stack is full: the same frame is accepted below once one window is
  // closed. Its bottom row 23 lies below the open frames' row 20, so a frame need not fit inside
  // the one before it.
  EXPECT_TRUE(OpenWindow(Rect{.left = 20, .top = 20, .right = 30, .bottom = 23}, 15, 0, ""));
  EXPECT_EQ(Windows.WindowCount, 10);
  EXPECT_EQ(Tones(), BeepTones());
  CloseWindow();
  EXPECT_FALSE(OpenWindow(Rect{.left = 20, .top = 20, .right = 30, .bottom = 23}, 15, 0, ""));
  EXPECT_EQ(Windows.WindowCount, 10);
}

TEST_F(WindowsTest, TooLittleMemoryRefuses) {
  // The saved area takes two bytes per cell: 11 columns by 5 rows need 110, so 109 refuses and
  // exactly 110 is enough.
  Platform().SetMaxAvail(std::size_t{2} * 11 * 5 - 1);
  EXPECT_TRUE(OpenWindow(Rect{.left = 10, .top = 5, .right = 20, .bottom = 9}, 15, 0, ""));
  Platform().SetMaxAvail(std::size_t{2} * 11 * 5);
  EXPECT_FALSE(OpenWindow(Rect{.left = 10, .top = 5, .right = 20, .bottom = 9}, 15, 0, ""));
}

}  // namespace
}  // namespace grocer
