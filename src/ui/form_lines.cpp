#include "form_lines.h"

#include <string>

#include "crt.h"
#include "windows.h"

namespace grocer {

namespace {

constexpr char UpArrow = 24;
constexpr char DownArrow = 25;
constexpr int ItemNumberWidth = 6;

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

void WriteKeyLine(std::string_view keys) {
  GotoXY(1, 24);
  Write(keys);
  WriteChar(UpArrow);
  WriteChar(DownArrow);
  WriteLn();
}

void OpenItemFormWindow(std::string_view heading, std::string_view title) {
  TextColor(Black);
  TextBackground(Cyan);
  GotoXY(1, 1);
  Write(heading);
  WriteKeyLine();
  TextColor(White);
  OpenWindow(Rect{12, 2, 66, 23}, White, Black, title);
  TextBackground(Black);
}

void WriteFieldBrackets(int column, int row, int width) {
  GotoXY(column - 1, row);
  Write("[" + std::string(static_cast<std::size_t>(width), ' ') + "]");
}

void WriteItemRow(int row, int number, std::string_view foodItem, std::string_view priceText) {
  GotoXY(10, row);
  // A very long price runs up to the window's edge, not into the next row.
  WriteClipped(RightAligned(std::to_string(number), ItemNumberWidth) + ". " +
               std::string(foodItem) + std::string(8, ' ') + std::string(priceText));
}

}  // namespace grocer
