/*
 * Plays menu option 2, which takes marked lines out of a saved grocery list. The helper Delete
 * writes a list, runs the program and returns the list after. Most lists go in with wrong line
 * totals, which tells the two ways out of the form apart: F1 writes the remaining lines with
 * totals computed anew, while Esc leaves the old bytes, wrong totals included. No test here writes
 * a GROCERS.DTA, so the option has to work from the list alone.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::ItemFormArea;
using testing::ItemNumbersOnPage;
using testing::ListEntry;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::WriteFile;

const std::string ListName = "10-14-87.DAT";

// count lines, "Item 001" on, in groups of ten, with differing prices and quantities.
std::vector<ListEntry> NumberedLines(int count) {
  std::vector<ListEntry> lines;
  char group[32];
  char name[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(group, sizeof group, "Group %02d", (i - 1) / 10 + 1);
    std::snprintf(name, sizeof name, "Item %03d", i);
    // The quantity repeats every four lines, 1, 1.5, 2 and 0.5, while the price rises from 1.01,
    // so a line that took over its neighbour's numbers would show.
    lines.push_back({group, name, 1.0 + i / 100.0, static_cast<double>(i % 4 + 1) / 2});
  }
  return lines;
}

std::vector<ListEntry> Without(std::vector<ListEntry> lines, const std::vector<int>& numbers) {
  for (std::size_t k = numbers.size(); k-- > 0;)  // the last first, so the others stay
    lines.erase(lines.begin() + (numbers[k] - 1));
  return lines;
}

// The file as another program might have left it: every stored line total wrong.
std::string WithWrongTotals(std::string bytes) {
  // The total starts at 74, behind two names of 20 and two numbers of 17. The new text is 17 long
  // like the old one, so the lines after it keep their places.
  for (std::size_t line = 0; line + 93 <= bytes.size(); line += 93)
    bytes.replace(line + 74, 17, " 9.9900000000E+02");
  return bytes;
}

class DeleteGroceryItemsTest : public testing::HeadlessFixture {
 protected:
  // Runs option 2 on the list with the keys of the form, its first page the step "form";
  // returns the list file after.
  std::string Delete(const std::string& list, const std::string& formKeys) {
    platform_ = HeadlessPlatform();
    WriteFile(ListName, list);
    // formKeys has to close the form with F1 or Esc, or the 0 meant for the menu would be typed
    // into the form.
    EXPECT_EQ(RunProgramFromMenu("2<@form>" + formKeys + "0"), 0) << formKeys;
    return ReadFile(ListName);
  }
};

TEST_F(DeleteGroceryItemsTest, MarkedLinesOfAllPagesAreRemoved) {
  const auto lines = NumberedLines(45);
  // Page 1: D on line 1, x refused and d on line 3. Page 2: D on line 22. F1 on page 3.
  EXPECT_EQ(Delete(WithWrongTotals(ListFileBytes(lines)),
                   "D<Down><Down>xd<PgDn><Down>D<PgDn><@page3><F1>"),
            ListFileBytes(Without(lines, {1, 3, 22})));
  // Three lines are marked by now, yet the page still runs to 45: a mark removes and renumbers
  // nothing before F1.
  EXPECT_EQ(ItemNumbersOnPage(AreaAt("page3", ItemFormArea)),
            (std::vector<int>{41, 42, 43, 44, 45}));
  EXPECT_TRUE(ScreenRows().empty());
}

TEST_F(DeleteGroceryItemsTest, WhatRemovesALineAndWhatKeepsIt) {
  const auto lines = NumberedLines(3);
  const std::string file = WithWrongTotals(ListFileBytes(lines));
  struct Case {
    const char* what;
    const char* keys;
    std::vector<int> removed;
  };
  for (const Case& c : {
           Case{"nothing marked: the same lines, totals recomputed", "<F1>", {}},
           Case{"fields visited and left blank", "<Down><Down><Down><F1>", {}},
           Case{"a mark taken back with Del", "D<Down>d<Up><Del><F1>", {2}},
           Case{"a mark taken back with Backspace", "<Down>D<BS><F1>", {}},
           Case{"every line marked", "D<Down>d<Down>D<F1>", {1, 2, 3}},
           Case{"marks typed on F1 itself count", "<Down><Down>d<F1>", {3}},
       }) {
    EXPECT_EQ(Delete(file, c.keys), ListFileBytes(Without(lines, c.removed))) << c.what;
  }
  EXPECT_EQ(Delete(file, "D<Down>D<Esc>"), file) << "Esc leaves the file as it was";
  EXPECT_EQ(Delete(file, "<PgDn>D<PgUp>D<Esc>"), file) << "Esc leaves the file as it was";
}

TEST_F(DeleteGroceryItemsTest, FormScreen) {
  // The rows show the unit price, not the line total: 125.00 for half a unit at 125.
  WriteFile(ListName, ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 2},
                                     {"Meat", "Ground Beef, 1 lb", 125, 0.5}}));
  EXPECT_EQ(RunProgramFromMenu("2<@form><Esc>0"), 0);
  const auto screen = ScreenAt("form");
  // Row 24 is read below, so a shorter result has to end the test here and not be indexed past its
  // end.
  ASSERT_GE(screen.size(), 24u);
  EXPECT_EQ(screen[0], "           D to Delete        Food Item                Unit Price");
  EXPECT_EQ(screen[1], "           ╔═══════════[Delete Items From Grocery List]══════════╗");
  const auto area = AreaAt("form", ItemFormArea);
  EXPECT_EQ(area[0], "    [ ]       1. Whole Wheat Bread            1.29");
  EXPECT_EQ(area[1], "    [ ]       2. Ground Beef, 1 lb           125.00");
  EXPECT_EQ(area[2], "");
  EXPECT_EQ(screen[23],
            "F1 - Done    PgUp - Previous Page   PgDn - Next Page    ESC - Quit    Move - ↑↓");
  const CellGrid& form = GridAt("form");
  EXPECT_EQ(form[0][11].attr, 0x30) << "heading black on cyan";
  EXPECT_EQ(form[1][11].attr, 0x3F) << "frame white on cyan";
  EXPECT_EQ(form[2][17].attr, 0x0E) << "the field being edited";
  EXPECT_EQ(form[3][17].attr, 0x0F) << "the next field";
}

// An empty list still opens the form, where letters and PgDn change nothing and F1 leaves the file
// empty.
TEST_F(DeleteGroceryItemsTest, EmptyListWaitsForDoneOrQuitAndWritesNothing) {
  EXPECT_EQ(Delete("", "xD<PgDn><F1>"), "");
  EXPECT_EQ(AreaAt("form", ItemFormArea), std::vector<std::string>(20, ""));
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{ListName}));
}

}  // namespace
}  // namespace grocer
