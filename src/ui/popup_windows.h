// Framed pop-up windows: a double-line frame with a centred title whose inside becomes
// the console's text window, nested as a stack of at most ten. Closing a window restores
// the text window, cursor and colours, never what the screen showed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"

namespace grocer {

inline constexpr int MaxWindows = 10;

struct WindowRecord {
  Rect Frame{.left = 0, .top = 0, .right = 0, .bottom = 0};
  int SavedX = 1;
  int SavedY = 1;
  std::uint8_t SavedAttr = 7;
};

struct WindowState {
  // Entry 0 stands for the whole screen; 1 to WindowCount are the open windows.
  std::array<WindowRecord, MaxWindows + 1> WindowStack{};
  int WindowCount = 0;
  int ScreenCols = 80;
  int ScreenRows = 25;
};

// The pop-up windows' module state, reached by the procedures without arguments;
// InitWindows starts it afresh.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
extern WindowState Windows;

// Empties the stack and forgets the screen's size; at program start.
void InitWindows();
// Opens a window with its frame on the given absolute rectangle, drawn in the current
// colours with the title centred in its top edge, and its inside cleared in foreground
// on background. Returns true (Failed) when refused: ten windows open, too little
// memory, or a frame off the screen or too small; then ErrorBeep sounds and nothing
// else changes.
bool OpenWindow(Rect frame, int foreground, int background, std::string_view title);
void CloseWindow();
void DrawFrame(Rect frame, std::string_view title);
// Three tones: 200 Hz, 350 Hz and 100 Hz, 100 ms each.
void ErrorBeep();

}  // namespace grocer
