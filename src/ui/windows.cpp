/*
 * Opens and closes framed windows given by their four corners. Windows holds the shared stack:
 * OpenWindow checks the request, pushes what CloseWindow will need, draws the frame and hands over
 * the cleared inside as the text window. CloseWindow restores from the top record alone, so the
 * last window opened is the first closed.
 */
#include "windows.h"

#include <algorithm>
#include <string>

#include "crt.h"

namespace grocer {

WindowState Windows;
std::string WindowTitle;

namespace {

constexpr char TopLeft = static_cast<char>(201);
constexpr char Horizontal = static_cast<char>(205);
constexpr char TopRight = static_cast<char>(187);
constexpr char Vertical = static_cast<char>(186);
constexpr char BottomLeft = static_cast<char>(200);
constexpr char BottomRight = static_cast<char>(188);

bool FrameFits(int left, int top, int right, int bottom) {
  const int cols = Windows.ScreenCols;
  const int rows = Windows.ScreenRows;
  return left >= 1 && left <= cols - 2 && right >= 3 && right <= cols && right - left >= 2 &&
         top >= 1 && top <= rows - 2 && bottom >= 3 && bottom <= rows && bottom - top >= 2;
}

bool MemoryFor(int left, int top, int right, int bottom) {
  const long long needed = 2LL * (right - left + 1) * (bottom - top + 1);
  return needed <= 0 || CurrentPlatform().MaxAvail() >= static_cast<std::size_t>(needed);
}

void SetWindowInside(const WindowRecord& frame) {
  Window(frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 1);
}

std::string Run(char ch, int count) {
  return std::string(static_cast<std::size_t>(std::max(0, count)), ch);
}

}  // namespace

void InitWindows() {
  // Old records may stay: an entry is written by OpenWindow before it is read, and the first open
  // takes the screen size again.
  Windows.WindowCount = 0;
}

bool OpenWindow(int left, int top, int right, int bottom, int foreground, int background,
                std::string_view title) {
  const std::string titleCopy(title);
  if (Windows.WindowCount == 0) {
    const Rect current = Crt().Window();
    Windows.ScreenCols = current.right;
    Windows.ScreenRows = current.bottom;
    Windows.WindowStack[0] =
        WindowRecord{0, 0, Windows.ScreenCols + 1, Windows.ScreenRows + 1, 1, 1, 7};
  }
  // The tests come before the first change, so a refused window must not be closed: CloseWindow
  // would take the one below it.
  if (Windows.WindowCount == MaxWindows || !MemoryFor(left, top, right, bottom) ||
      !FrameFits(left, top, right, bottom)) {
    ErrorBeep();
    return true;
  }
  ++Windows.WindowCount;
  Windows.WindowStack[static_cast<std::size_t>(Windows.WindowCount)] =
      WindowRecord{left, top, right, bottom, WhereX(), WhereY(), TextAttr()};
  Window(1, 1, Windows.ScreenCols, Windows.ScreenRows);
  DrawFrame(left, top, right, bottom, titleCopy);
  Window(left + 1, top + 1, right - 1, bottom - 1);
  // Set after DrawFrame, so the frame keeps the caller's colours and ClrScr fills just the inside
  // with the new ones.
  TextColor(foreground);
  TextBackground(background);
  ClrScr();
  return false;
}

void CloseWindow() {
  if (Windows.WindowCount == 0) return;
  const WindowRecord closing = Windows.WindowStack[static_cast<std::size_t>(Windows.WindowCount)];
  SetTextAttr(closing.SavedAttr);
  --Windows.WindowCount;
  SetWindowInside(Windows.WindowStack[static_cast<std::size_t>(Windows.WindowCount)]);
  // The cursor comes last because its saved place counts from the text window set just above.
  GotoXY(closing.SavedX, closing.SavedY);
}

void DrawFrame(int left, int top, int right, int bottom, std::string_view title) {
  const int n = static_cast<int>(title.size());
  const int mid = (left + right) / 2;
  GotoXY(left, top);
  // Columns 1 to 80 with a title of 5 give mid 40 and runs of 37 and 36, so corners, runs and
  // title fill 80 cells.
  Write(std::string(1, TopLeft) + Run(Horizontal, mid - n / 2 - left) + std::string(title) +
        Run(Horizontal, right - 1 - mid - (n - n / 2)) + TopRight);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    GotoXY(left, row);
    WriteChar(Vertical);
    GotoXY(right, row);
    WriteChar(Vertical);
  }
  GotoXY(left, bottom);
  Write(std::string(1, BottomLeft) + Run(Horizontal, right - left - 1) + BottomRight);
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
