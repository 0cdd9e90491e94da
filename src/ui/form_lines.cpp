/*
 * Draws the fixed parts of the item forms by moving the cursor and writing to the console.
 * OpenItemFormWindow must come before the rows: it writes the heading and key line first, because
 * once its window is open GotoXY counts from the window's corner and no longer reaches them.
 */
#include "form_lines.h"

#include <string>

#include "crt.h"
#include "numbers.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

constexpr char UpArrow = 24;
constexpr char DownArrow = 25;
constexpr int ItemNumberWidth = 6;

std::string RightAligned(std::string text, std::size_t width) {
  // Pads only, never cuts: item 7 in width 6 becomes five blanks and "7".
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

void WriteKeyLine(std::string_view keys) {
  GotoXY(Position{.col = 1, .row = 24});
  Write(keys);
  WriteChar(UpArrow);
  WriteChar(DownArrow);
  WriteLn();
}

void OpenItemFormWindow(std::string_view heading, std::string_view title) {
  TextColor(Black);
  TextBackground(Cyan);
  GotoXY(Position{.col = 1, .row = 1});
  Write(heading);
  WriteKeyLine();
  TextColor(White);
  OpenWindow(Rect{.left = 12, .top = 2, .right = 66, .bottom = 23}, White, Black, title);
  TextBackground(Black);
}

void WriteFieldBrackets(Position field, int width) {
  // The bracket stands one column before the field, so field.col must be at least 2.
  GotoXY(Position{.col = field.col - 1, .row = field.row});
  Write("[" + std::string(static_cast<std::size_t>(width), ' ') + "]");
}

void WriteTableItemRow(int item, int row) {
  const ItemRecord& record = Program.ItemTable[item];
  GotoXY(Position{.col = 10, .row = row});
  // A very long price runs up to the window's edge, not into the next row.
  WriteClipped(RightAligned(std::to_string(item), ItemNumberWidth) + ". " + record.FoodItem +
               std::string(8, ' ') + FixedText(record.UnitPrice, 5, 2));
}

}  // namespace grocer
