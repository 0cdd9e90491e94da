// Framed pop-up windows: a double-line frame with a centred title whose inside becomes
// the console's text window, nested as a stack of at most ten. Closing a window restores
// the text window, cursor and colours, never what the screen showed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace grocer {

inline constexpr int MaxWindows = 10;

struct WindowRecord {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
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

extern WindowState Windows;
// The title of the next window; callers set it just before OpenWindow.
extern std::string WindowTitle;

// Empties the stack; once at program start.
void InitWindows();
// Opens a window with its frame at the given absolute corners, drawn in the current
// colours, and its inside cleared in foreground on background. Returns true (Failed)
// when refused: ten windows open, too little memory, or a frame off the screen or too
// small; then ErrorBeep sounds and nothing else changes.
bool OpenWindow(int left, int top, int right, int bottom, int foreground, int background,
                std::string_view title);
void CloseWindow();
void DrawFrame(int left, int top, int right, int bottom, std::string_view title);
// Three tones: 200 Hz, 350 Hz and 100 Hz, 100 ms each.
void ErrorBeep();

}  // namespace grocer
