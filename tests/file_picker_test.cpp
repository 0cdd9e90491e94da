#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crt.h"
#include "file_picker.h"
#include "scenario.h"

namespace grocer {
namespace {

using testing::ScreenMatches;
using testing::WriteFile;

constexpr int Left = 35;
constexpr int Top = 14;

// Empty files 01-01-87.DAT, 02-01-87.DAT, ... in name order.
void MakeDateFiles(int count) {
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d-01-87.DAT", i);
    WriteFile(name, "");
  }
}

std::string DateName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d-01-87", i);
  return name;
}

// The screen rows of a box at (Left, Top) whose list rows show the given base names.
std::vector<std::string> BoxScreen(const std::vector<std::string>& shown, bool more = false) {
  std::vector<std::string> rows(Top - 1);
  const std::string indent(Left - 1, ' ');
  rows.push_back(indent + "┌──────────┐");
  for (const std::string& name : shown) {
    std::string inside = " " + name;
    inside.resize(10, ' ');
    rows.push_back(indent + "│" + inside + "│");
  }
  rows.push_back(indent + (more ? "└──── more ┘" : "└──────────┘"));
  return rows;
}

std::vector<std::string> DateNames(int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i)
    names.push_back(DateName(i));
  return names;
}

class FilePickerTest : public testing::HeadlessFixture {
 protected:
  // The program's call.
  static std::string PickDate() {
    return PickFile("*.DAT", PickerColors{.BoxAttr = 11, .ListAttr = 15},
                    Position{.col = Left, .row = Top}, 23, Shadow::Drawn);
  }

  // The base names on list rows Top + 1 to Top + listRows at the step.
  std::vector<std::string> ShownNames(std::string_view step, int listRows) const {
    const CellGrid& grid = GridAt(step);
    std::vector<std::string> names;
    for (int row = Top + 1; row <= Top + listRows; ++row) {
      std::string text;
      for (int col = Left + 1; col <= Left + 10; ++col)
        text.push_back(static_cast<char>(grid[row - 1][col - 1].ch));
      const auto first = text.find_first_not_of(' ');
      names.push_back(
          first == std::string::npos ? "" : text.substr(first, text.find(' ', first) - first));
    }
    return names;
  }
  // The row whose first inside cell is in the bar's colour; 0 if none.
  static int BarRow(const CellGrid& grid) {
    int found = 0;
    for (int row = 1; row <= ConsoleRows; ++row) {
      if (grid[row - 1][Left].attr == 112) {
        EXPECT_EQ(found, 0) << "two bars";
        found = row;
      }
    }
    return found;
  }
};

TEST_F(FilePickerTest, OneNameBoxBarAndEnter) {
  MakeDateFiles(1);
  SetKeys("<@box><Down><Up>PH<Enter>");
  EXPECT_EQ(PickDate(), "01-01-87.DAT");
  EXPECT_TRUE(ScreenMatches(ScreenAt("box"), BoxScreen({"01-01-87"})));
  const auto& grids = Platform().GridsAtKeys();
  EXPECT_EQ(grids.size(), 7u);
  for (std::size_t n = 0; n < grids.size(); ++n)
    EXPECT_EQ(BarRow(grids[n]), Top + 1) << "key read " << n;
  const CellGrid& grid = GridAt("box");
  auto attrAt = [&](int col, int row) { return grid[row - 1][col - 1].attr; };
  EXPECT_EQ(attrAt(Left, Top), 11);           // frame
  EXPECT_EQ(attrAt(Left + 11, Top + 2), 11);  // bottom-right corner
  for (int col = Left + 1; col <= Left + 10; ++col)
    EXPECT_EQ(attrAt(col, Top + 1), 112) << col;  // the whole bar, blank before the name
  EXPECT_EQ(attrAt(Left + 12, Top + 1), 7);       // shadow right of the box
  EXPECT_EQ(attrAt(Left + 13, Top + 3), 7);       // and below it
  EXPECT_EQ(attrAt(Left + 1, Top + 3), 7);
  // The bar comes off after the last key; the names are in the list colour.
  EXPECT_EQ(Screen().At(Left + 2, Top + 1).attr, 15);
  EXPECT_EQ(TextAttr(), 15);
}

TEST_F(FilePickerTest, BoxHoldsUpToSpanNamesThenShowsOneFewerAndMore) {
  struct Case {
    int names;
    std::vector<std::string> shown;
    bool more;
  };
  for (const Case& c : {
           Case{2, DateNames(1, 2), false},
           Case{9, DateNames(1, 9), false},  // the bottom edge on row 24
           Case{10, DateNames(1, 8), true},  // the bottom edge on row 23
           Case{40, DateNames(1, 8), true},
       }) {
    testing::ScratchDirectory dir;
    platform_ = HeadlessPlatform();
    SetKeys("<@box><Esc>");
    Crt().Reset();
    MakeDateFiles(c.names);
    EXPECT_EQ(PickDate(), "") << c.names;
    EXPECT_TRUE(ScreenMatches(ScreenAt("box"), BoxScreen(c.shown, c.more))) << c.names;
  }
}

TEST_F(FilePickerTest, BarScrollsTheListAtItsEndsWithoutWrappingAround) {
  MakeDateFiles(10);
  // The letters "P" and "H" are Down's and Up's scan codes, one key read each.
  // Down 7 times reaches the last row; 3 more scroll twice and then stop at name 10.
  // Up 7 times reaches the top row; 3 more scroll twice and then stop at name 1.
  // Each key's step is named by how many of its kind came before it: "7 P", "7 H".
  std::string keys;
  for (const char* key : {"P", "H"}) {
    for (int n = 1; n <= 10; ++n)
      keys += key + ("<@" + std::to_string(n) + " " + key + ">");
  }
  SetKeys(keys + "<Enter>");
  EXPECT_EQ(PickDate(), "01-01-87.DAT");
  const int lastRow = Top + 8;
  EXPECT_EQ(BarRow(GridAt("6 P")), lastRow - 1);
  EXPECT_EQ(BarRow(GridAt("7 P")), lastRow);
  EXPECT_EQ(ShownNames("7 P", 8), DateNames(1, 8));
  EXPECT_EQ(BarRow(GridAt("8 P")), lastRow);
  EXPECT_EQ(ShownNames("8 P", 8), DateNames(2, 9));
  EXPECT_EQ(ShownNames("9 P", 8), DateNames(3, 10));
  EXPECT_EQ(ShownNames("10 P", 8), DateNames(3, 10)) << "Down on the last name";
  EXPECT_EQ(BarRow(GridAt("10 P")), lastRow);
  EXPECT_EQ(BarRow(GridAt("7 H")), Top + 1);
  EXPECT_EQ(ShownNames("7 H", 8), DateNames(3, 10));
  EXPECT_EQ(ShownNames("8 H", 8), DateNames(2, 9));
  EXPECT_EQ(ShownNames("9 H", 8), DateNames(1, 8));
  EXPECT_EQ(ShownNames("10 H", 8), DateNames(1, 8)) << "Up on the first name";
  EXPECT_EQ(BarRow(GridAt("10 H")), Top + 1);
  EXPECT_TRUE(ScreenMatches(ScreenRows(), BoxScreen(DateNames(1, 8), true)));
}

TEST_F(FilePickerTest, ArrowKeysMoveAsTheLetters) {
  MakeDateFiles(10);
  SetKeys("<Down><Down><Down><Down><Down><Down><Down><Down><Down><Up><@moved><Enter>");
  EXPECT_EQ(PickDate(), "09-01-87.DAT");
  EXPECT_EQ(ShownNames("moved", 8), DateNames(3, 10));
  EXPECT_EQ(BarRow(GridAt("moved")), Top + 7);
}

TEST_F(FilePickerTest, EnterReturnsTheHighlightedNameEscTheEmptyText) {
  MakeDateFiles(10);
  SetKeys("PPPPPPPP<Enter>");
  EXPECT_EQ(PickDate(), "09-01-87.DAT");
  SetKeys("<Down><Down><Esc>");
  EXPECT_EQ(PickDate(), "");
  SetKeys("x<F1><Home>5<Enter>");  // other keys only redraw the bar
  EXPECT_EQ(PickDate(), "01-01-87.DAT");
}

TEST_F(FilePickerTest, NameWithoutExtensionIsListedAndReturnedWhole) {
  WriteFile("A.DAT", "");
  WriteFile("NOTES", "");
  SetKeys("<Down><Enter>");
  EXPECT_EQ(PickFile("*.*", PickerColors{.BoxAttr = 11, .ListAttr = 15},
                     Position{.col = Left, .row = Top}, 23, Shadow::Drawn),
            "NOTES");
  EXPECT_TRUE(ScreenMatches(ScreenRows(), BoxScreen({"A", "NOTES"})));
}

TEST_F(FilePickerTest, ShadowOnlyWhenDrawn) {
  for (const Shadow shadow : {Shadow::None, Shadow::Drawn}) {
    const bool drawn = shadow == Shadow::Drawn;
    Crt().Reset();
    SetTextAttr(0x1E);
    ClrScr();
    MakeDateFiles(1);
    SetKeys("<Enter>");
    PickFile("*.DAT", PickerColors{.BoxAttr = 11, .ListAttr = 15},
             Position{.col = Left, .row = Top}, 23, shadow);
    const std::uint8_t beside = Screen().At(Left + 13, Top + 1).attr;
    const std::uint8_t below = Screen().At(Left + 5, Top + 3).attr;
    EXPECT_EQ(beside, drawn ? 7 : 0x1E) << drawn;
    EXPECT_EQ(below, drawn ? 7 : 0x1E) << drawn;
    EXPECT_EQ(Screen().At(Left + 14, Top + 1).attr, 0x1E) << "two columns wide";
    EXPECT_EQ(Screen().At(Left + 5, Top + 4).attr, 0x1E) << "one row high";
  }
}

TEST_F(FilePickerTest, LeavesTheWholeScreenAsTextWindowAndListAttrCurrent) {
  MakeDateFiles(3);
  Window(Rect{.left = 10, .top = 5, .right = 30, .bottom = 12});
  SetKeys("<Enter>");
  PickFile("*.DAT", PickerColors{.BoxAttr = 11, .ListAttr = 0x1A},
           Position{.col = Left, .row = Top}, 23, Shadow::Drawn);
  const Rect window = Crt().Window();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 1);
  EXPECT_EQ(window.right, 80);
  EXPECT_EQ(window.bottom, 25);
  EXPECT_EQ(TextAttr(), 0x1A);
}

TEST_F(FilePickerTest, NothingMatchingGivesAQuestionMarkAndLeavesTheScreen) {
  WriteFile("GROCERS.DTA", "");
#ifndef _WIN32  // names are compared case-sensitively; on Windows as its files are (tests/win32)
  WriteFile("lower.dat", "");
#endif
  Window(Rect{.left = 10, .top = 5, .right = 30, .bottom = 12});
  TextColor(14);
  Write("caller's text");
  const CellGrid before = Screen().Cells();
  EXPECT_EQ(PickDate(), "?");
  EXPECT_EQ(PickFile("missing/*.DAT", PickerColors{.BoxAttr = 11, .ListAttr = 15},
                     Position{.col = Left, .row = Top}, 23, Shadow::Drawn),
            "?");
  EXPECT_TRUE(Screen().Cells() == before);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "no key read";
  EXPECT_EQ(Crt().Window().left, 10);
  EXPECT_EQ(TextAttr(), 14);
}

}  // namespace
}  // namespace grocer
