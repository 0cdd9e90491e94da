/*
 * Keeps framed windows as a stack and moves the console's text window along with it. OpenWindow
 * pushes a record of the frame, cursor and attribute, draws the frame on the whole screen and then
 * narrows the text window to the inside. CloseWindow pops the top record and goes back to the
 * inside of the entry below, so windows close in reverse order of opening.
 */
#include "popup_windows.h"

#include <algorithm>
#include <string>

#include "crt.h"

namespace grocer {

// Global for the reason in popup_windows.h.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
WindowState Windows;

namespace {

constexpr char TopLeft = static_cast<char>(201);
constexpr char Horizontal = static_cast<char>(205);
constexpr char TopRight = static_cast<char>(187);
constexpr char Vertical = static_cast<char>(186);
constexpr char BottomLeft = static_cast<char>(200);
constexpr char BottomRight = static_cast<char>(188);

// A frame needs an inside of at least one cell, all of it on the screen.
bool FrameFits(Rect frame) {
  const int cols = Windows.ScreenCols;
  const int rows = Windows.ScreenRows;
  return frame.left >= 1 && frame.left <= cols - 2 && frame.right >= 3 && frame.right <= cols &&
         frame.right - frame.left >= 2 && frame.top >= 1 && frame.top <= rows - 2 &&
         frame.bottom >= 3 && frame.bottom <= rows && frame.bottom - frame.top >= 2;
}

// Room to save what the frame covers: two bytes a cell.
bool MemoryFor(Rect frame) {
  // Both edges count: a frame from (12, 2) to (66, 23) needs 2 * 55 * 22 = 2420 bytes. A result of
  // zero or less passes here and is refused by FrameFits.
  const long long needed = 2LL * (frame.right - frame.left + 1) * (frame.bottom - frame.top + 1);
  return needed <= 0 || CurrentPlatform().MaxAvail() >= static_cast<std::size_t>(needed);
}

// Entry level of the stack; 0 is the whole screen.
WindowRecord& StackEntry(int level) {
  return Windows.WindowStack.at(static_cast<std::size_t>(level));
}

void SetWindowInside(Rect frame) {
  Window(Rect{.left = frame.left + 1,
              .top = frame.top + 1,
              .right = frame.right - 1,
              .bottom = frame.bottom - 1});
}

std::string Run(char ch, int count) {
  // A negative count must become 0 before the cast, or it would turn into a huge length.
  return std::string(static_cast<std::size_t>(std::max(0, count)), ch);
}

}  // namespace

void InitWindows() {
  Windows = WindowState{};
}

bool OpenWindow(Rect frame, int foreground, int background, std::string_view title) {
  if (Windows.WindowCount == 0) {
    // The screen size is taken only while no window is open; later the text window is just the
    // inside of the top frame.
    const Rect current = Crt().Window();
    Windows.ScreenCols = current.right;
    Windows.ScreenRows = current.bottom;
    // The whole screen as a frame just outside it.
    StackEntry(0) = WindowRecord{.Frame = {.left = 0,
                                           .top = 0,
                                           .right = Windows.ScreenCols + 1,
                                           .bottom = Windows.ScreenRows + 1},
                                 .SavedX = 1,
                                 .SavedY = 1,
                                 .SavedAttr = 7};
  }
  if (Windows.WindowCount == MaxWindows || !MemoryFor(frame) || !FrameFits(frame)) {
    ErrorBeep();
    return true;
  }
  ++Windows.WindowCount;
  // The cursor is read before Window changes, so it counts from the outer text window, the one
  // CloseWindow restores before it uses these values.
  StackEntry(Windows.WindowCount) =
      WindowRecord{.Frame = frame, .SavedX = WhereX(), .SavedY = WhereY(), .SavedAttr = TextAttr()};
  Window(Rect{.left = 1, .top = 1, .right = Windows.ScreenCols, .bottom = Windows.ScreenRows});
  DrawFrame(frame, title);
  SetWindowInside(frame);
  TextColor(foreground);
  TextBackground(background);
  ClrScr();
  return false;
}

void CloseWindow() {
  if (Windows.WindowCount == 0) return;
  const WindowRecord closing = StackEntry(Windows.WindowCount);
  SetTextAttr(closing.SavedAttr);
  --Windows.WindowCount;
  // With the last window closed this is entry 0, whose frame (0, 0) to (81, 26) on an 80 by 25
  // screen gives (1, 1) to (80, 25).
  SetWindowInside(StackEntry(Windows.WindowCount).Frame);
  GotoXY(Position{.col = closing.SavedX, .row = closing.SavedY});
}

// The title's middle sits on the frame's middle column, rounding to the left.
void DrawFrame(Rect frame, std::string_view title) {
  const int n = static_cast<int>(title.size());
  const int mid = (frame.left + frame.right) / 2;
  GotoXY(Position{.col = frame.left, .row = frame.top});
  // For columns 12 to 66 and a title of 6, mid is 39 and the runs are 24 and 23, which with the
  // title fill the 53 inside columns.
  Write(std::string(1, TopLeft) + Run(Horizontal, mid - n / 2 - frame.left) + std::string(title) +
        Run(Horizontal, frame.right - 1 - mid - (n - n / 2)) + TopRight);
  for (int row = frame.top + 1; row <= frame.bottom - 1; ++row) {
    GotoXY(Position{.col = frame.left, .row = row});
    WriteChar(Vertical);
    GotoXY(Position{.col = frame.right, .row = row});
    WriteChar(Vertical);
  }
  GotoXY(Position{.col = frame.left, .row = frame.bottom});
  Write(std::string(1, BottomLeft) + Run(Horizontal, frame.right - frame.left - 1) + BottomRight);
}

void ErrorBeep() {
  Sound(200);
  Delay(100);
  Sound(350);
  Delay(100);
  Sound(100);
  Delay(100);
  NoSound();
}

}  // namespace grocer
