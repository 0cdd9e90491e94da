#include "file_picker.h"

#include <algorithm>
#include <vector>

#include "crt.h"
#include "directory.h"
#include "keys.h"

namespace grocer {

namespace {

constexpr std::uint8_t BarAttr = BlackOnLightGrey;
constexpr std::uint8_t ShadowAttr = 7;
constexpr int InnerWidth = 10;
constexpr int ShadowWidth = 2;

constexpr std::uint8_t DownKey = ScanDown;  // and the letter "P"
constexpr std::uint8_t UpKey = ScanUp;      // and the letter "H"

// Code page 437 single-line box glyphs.
constexpr char TopLeft = '\xDA';
constexpr char TopRight = '\xBF';
constexpr char BottomLeft = '\xC0';
constexpr char BottomRight = '\xD9';
constexpr char Horizontal = '\xC4';
constexpr char Vertical = '\xB3';

// The state of one call: the names found and where the bar is.
struct Picker {
  std::vector<std::string> NameList;
  int NameCount = 0;
  int Left = 0;
  int Top = 0;
  int ListRows = 0;
  int BoxBottom = 0;
  int Selected = 1;
  int BarRow = 0;
  std::uint8_t ListAttr = 15;

  const std::string& SelectedName() const {
    return NameList[static_cast<std::size_t>(Selected - 1)];
  }
  int FirstListRow() const { return Top + 1; }
  int LastListRow() const { return Top + ListRows; }
};

std::string BaseName(const std::string& name) {
  return name.substr(0, name.find('.'));
}

void SizeBox(Picker& picker, int lowestRow) {
  const int span = lowestRow - picker.Top;
  if (picker.NameCount > span) {
    picker.BoxBottom = lowestRow;
    picker.ListRows = span - 1;
  } else {
    picker.BoxBottom = picker.Top + picker.NameCount + 1;
    picker.ListRows = picker.NameCount;
  }
}

// Black blanks under and beside the box; only the part right of and below it stays.
void DrawShadow(const Picker& picker) {
  Window(Rect{.left = picker.Left + 1,
              .top = picker.Top + 1,
              .right = std::min(picker.Left + InnerWidth + 1 + ShadowWidth, ConsoleCols),
              .bottom = std::min(picker.BoxBottom + 1, ConsoleRows)});
  SetTextAttr(ShadowAttr);
  ClrScr();
}

std::string EdgeRow(char leftCorner, char rightCorner, char fill) {
  return leftCorner + std::string(InnerWidth, fill) + rightCorner;
}

// Each row fills the 12-column window exactly, so the cursor moves on by itself; the
// window is one row taller than the box so the last row does not scroll it.
void DrawBox(const Picker& picker, std::uint8_t boxAttr) {
  SetTextAttr(boxAttr);
  Window(Rect{.left = picker.Left,
              .top = picker.Top,
              .right = picker.Left + InnerWidth + 1,
              .bottom = picker.BoxBottom + 1});
  Write(EdgeRow(TopLeft, TopRight, Horizontal));
  for (int row = 0; row < picker.ListRows; ++row)
    Write(EdgeRow(Vertical, Vertical, ' '));
  Write(EdgeRow(BottomLeft, BottomRight, Horizontal));
  if (picker.NameCount > picker.ListRows) {
    GotoXY(Position{.col = 6, .row = picker.BoxBottom - picker.Top + 1});
    Write(" more ");
  }
}

void ListNames(const Picker& picker) {
  Window(Rect{.left = picker.Left + 1,
              .top = picker.Top + 1,
              .right = picker.Left + InnerWidth,
              .bottom = picker.BoxBottom - 1});
  SetTextAttr(picker.ListAttr);
  ClrScr();
  for (int row = 1; row <= picker.ListRows; ++row) {
    GotoXY(Position{.col = 2, .row = row});
    Write(BaseName(picker.NameList[static_cast<std::size_t>(row - 1)]));
  }
  Window(Rect{.left = 1, .top = 1, .right = ConsoleCols, .bottom = ConsoleRows});
}

void WriteBar(const Picker& picker, std::uint8_t attr) {
  std::string bar = " " + BaseName(picker.SelectedName());
  bar.resize(InnerWidth, ' ');
  GotoXY(Position{.col = picker.Left + 1, .row = picker.BarRow});
  SetTextAttr(attr);
  Write(bar);
}

void ScrollList(const Picker& picker, ScrollDirection direction) {
  const Rect names{.left = picker.Left + 1,
                   .top = picker.FirstListRow(),
                   .right = picker.Left + InnerWidth,
                   .bottom = picker.LastListRow()};
  Crt().ScrollRect(direction, names, picker.ListAttr);
}

// Keeps the bar inside the list rows; the list scrolls when there is a further name.
void FollowBar(Picker& picker) {
  if (picker.BarRow > picker.LastListRow()) {
    picker.BarRow = picker.LastListRow();
    if (picker.Selected > picker.NameCount) {
      picker.Selected = picker.NameCount;
    } else {
      ScrollList(picker, ScrollDirection::Up);
    }
  }
  if (picker.BarRow < picker.FirstListRow()) {
    picker.BarRow = picker.FirstListRow();
    if (picker.Selected == 0) {
      picker.Selected = 1;
    } else {
      ScrollList(picker, ScrollDirection::Down);
    }
  }
}

std::uint8_t ReadPickerKey() {
  const std::uint8_t key = ReadKey();
  return key == 0 ? ReadKey() : key;
}

// Moves the bar until Enter or Esc; returns the chosen name, empty after Esc.
std::string SelectName(Picker& picker) {
  picker.BarRow = picker.FirstListRow();
  picker.Selected = 1;
  for (;;) {
    WriteBar(picker, BarAttr);
    const std::uint8_t key = ReadPickerKey();
    WriteBar(picker, picker.ListAttr);
    if (key == EnterKey) return picker.SelectedName();
    if (key == EscKey) return {};
    if (key == DownKey) {
      ++picker.BarRow;
      ++picker.Selected;
    } else if (key == UpKey) {
      --picker.BarRow;
      --picker.Selected;
    }
    FollowBar(picker);
  }
}

}  // namespace

std::string PickFile(std::string_view pattern, PickerColors colors, Position topLeft, int lowestRow,
                     Shadow shadow) {
  Picker picker;
  picker.NameList = FindFiles(pattern.substr(0, MaxPatternLength));
  if (picker.NameList.empty()) return "?";
  picker.NameCount = static_cast<int>(picker.NameList.size());
  picker.Left = topLeft.col;
  picker.Top = topLeft.row;
  picker.ListAttr = colors.ListAttr;
  SizeBox(picker, lowestRow);
  if (shadow == Shadow::Drawn) DrawShadow(picker);
  DrawBox(picker, colors.BoxAttr);
  ListNames(picker);
  return SelectName(picker);
}

}  // namespace grocer
