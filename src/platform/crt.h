// The console, keyboard and clock as the program calls them: free procedures on the
// installed platform, in the console's own (column, row) order, relative to the current
// text window.
#pragma once

#include <cstdint>
#include <string_view>

#include "colors.h"
#include "platform.h"

namespace grocer {

inline Console& Crt() {
  return CurrentPlatform().Screen();
}

inline void GotoXY(Position at) {
  Crt().GotoXY(at);
}
inline int WhereX() {
  return Crt().WhereX();
}
inline int WhereY() {
  return Crt().WhereY();
}
inline void ClrScr() {
  Crt().ClearScreen();
}
inline void ClrEol() {
  Crt().ClearToEndOfLine();
}
inline void TextColor(int color) {
  Crt().SetTextColor(color);
}
inline void TextBackground(int color) {
  Crt().SetTextBackground(color);
}
inline std::uint8_t TextAttr() {
  return Crt().TextAttr();
}
inline void SetTextAttr(std::uint8_t attr) {
  Crt().SetTextAttr(attr);
}
inline void Window(Rect area) {
  Crt().SetWindow(area);
}

// Writes text at the cursor; a bell character sounds a short tone.
void Write(std::string_view text);
// Writes glyphs up to the right edge of the text window and no further, so that a text
// too long for its place can neither wrap into the next row nor scroll the window.
inline void WriteClipped(std::string_view glyphs) {
  Crt().WriteClipped(glyphs);
}
// Writes text, then a line end (CR LF).
void WriteLn(std::string_view text = {});
void WriteChar(char ch);
// Writes the same character count times.
void WriteRepeated(char ch, int count);

inline std::uint8_t ReadKey() {
  return CurrentPlatform().ReadKey();
}
// One key as a character, without echo; an extended key reads as Esc (27) and then, at
// the next call, its scan code.
inline std::uint8_t ReadKeyNoEcho() {
  const std::uint8_t key = ReadKey();
  return key == 0 ? 27 : key;
}
// The one-letter answers: a-z become A-Z, every other character stays.
inline char UpCase(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
inline void Delay(int milliseconds) {
  CurrentPlatform().Delay(milliseconds);
}
inline void Sound(int hertz) {
  CurrentPlatform().Sound(hertz);
}
inline void NoSound() {
  CurrentPlatform().NoSound();
}

// The printer device: lines end with CR LF; a listing flushes when it ends.
inline void Print(std::string_view text) {
  CurrentPlatform().PrinterWrite(text);
}
inline void PrintLn(std::string_view text = {}) {
  Print(text);
  Print("\r\n");
}
inline void FlushPrinter() {
  CurrentPlatform().PrinterFlush();
}

}  // namespace grocer
