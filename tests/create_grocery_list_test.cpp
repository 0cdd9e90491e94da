/*
 * Runs the whole program from its menu with scripted keys and checks the screens it drew and the
 * list file it left. In a script, 1 opens the list form, 0 leaves the menu, and a mark such as
 * <@form> keeps the screen of that moment for a later look by name. The tests first write the
 * database GROCERS.DTA, and often an older list, then compare the files byte for byte afterwards.
 * F1 saves and Esc gives up, and much of what is checked is when the old list may be replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ItemFormArea;
using testing::ItemFormScreen;
using testing::ItemNumbersOnPage;
using testing::NumberedItems;
using testing::ReadFile;
using testing::ScreenMatches;
using testing::WriteFile;

// The name the program gives the list in these runs; a replaced list keeps the stem and gets the
// ending BAK.
const std::string ListName = "10-14-87.DAT";
constexpr std::string_view FormHeading =
    "             How Many ?          Food Item             Unit Price";
constexpr std::string_view FormTopEdge =
    "           ╔══════════════[Create A New Grocery List]════════════╗";
// A list as an earlier run left it; its stored line total is not the product.
const std::string OldList = PadName("Bakery") + PadName("Whole Wheat Bread") +
                            " 1.2900000000E+00 2.0000000000E+00 9.9900000000E+02\r\n";

class CreateGroceryListTest : public testing::HeadlessFixture {
 protected:
  // Cuts the item area out of the screen kept under that mark and returns the item numbers in it.
  std::vector<int> NumbersAt(std::string_view step) const {
    return ItemNumbersOnPage(AreaAt(step, ItemFormArea));
  }
};

// Both ends are included: Numbers(41, 45) gives five numbers.
std::vector<int> Numbers(int first, int last) {
  std::vector<int> numbers;
  for (int i = first; i <= last; ++i)
    numbers.push_back(i);
  return numbers;
}

TEST_F(CreateGroceryListTest, PagesOfFortyFiveItems) {
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(45)));
  struct Page {
    const char* key;  // the key that brought the page
    std::vector<int> numbers;
  };
  // Pages are not fixed blocks of 20. PgUp counts back from the item after the last one shown, 46
  // - 40 = 6, so the next PgDn starts at 26 and not at 21.
  const std::vector<Page> pages = {
      {"", Numbers(1, 20)},         // first page
      {"<PgDn>", Numbers(21, 40)},  // the next
      {"<PgDn>", Numbers(41, 45)},  // the last
      {"<PgDn>", Numbers(41, 45)},  // on the last page shows it again
      {"<PgUp>", Numbers(6, 25)},   // 40 before the item after 45
      {"<PgDn>", Numbers(26, 45)},  // the last 20
      {"<PgDn>", Numbers(26, 45)},  // again: the last page again
  };
  std::string keys = "1";
  // The mark follows the key, so the screen is kept after the page has turned and before the next
  // key is read.
  for (std::size_t page = 1; page <= pages.size(); ++page)
    keys += pages[page - 1].key + ("<@page " + std::to_string(page) + ">");
  EXPECT_EQ(RunProgramFromMenu(keys + "<Esc>0"), 0);
  for (std::size_t page = 1; page <= pages.size(); ++page)
    EXPECT_EQ(NumbersAt("page " + std::to_string(page)), pages[page - 1].numbers)
        << "page " << page;
  EXPECT_EQ(ReadFile(ListName), "") << "Esc wrote nothing";
}

TEST_F(CreateGroceryListTest, QuantitiesOfAllPagesAreSavedInDatabaseOrder) {
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(45)));
  WriteFile(ListName, OldList);
  // Page 1: 2 on item 1, .5 on item 3 (item 2 visited and left empty). Page 2: 12, 5.,
  // a lone point and two points on items 21 to 24. Page 3: 3 on item 41, then F1.
  EXPECT_EQ(RunProgramFromMenu("12<Down><Down>.5<PgDn>12<Down>5.<Down>.<Down>..<PgDn>3<F1>0"), 0);
  // A line holds group, item, unit price, quantity and their product: .5 of item 3 at 1.02 gives
  // 0.51. Items 23 and 24 got only points, which are no quantity, so they have no line, while "5."
  // counts as 5.
  EXPECT_EQ(ReadFile(ListName),
            PadName("Group 01") + PadName("Item 001") +
                " 1.0000000000E+00 2.0000000000E+00 2.0000000000E+00\r\n" + PadName("Group 01") +
                PadName("Item 003") + " 1.0200000000E+00 5.0000000000E-01 5.1000000000E-01\r\n" +
                PadName("Group 03") + PadName("Item 021") +
                " 1.2000000000E+00 1.2000000000E+01 1.4400000000E+01\r\n" + PadName("Group 03") +
                PadName("Item 022") + " 1.2100000000E+00 5.0000000000E+00 6.0500000000E+00\r\n" +
                PadName("Group 05") + PadName("Item 041") +
                " 1.4000000000E+00 3.0000000000E+00 4.2000000000E+00\r\n");
  EXPECT_EQ(ReadFile("10-14-87.BAK"), OldList);
  // The full directory listing also shows that the save left no work file behind.
  EXPECT_EQ(testing::DirectoryNames(),
            (std::vector<std::string>{"10-14-87.BAK", ListName, "GROCERS.DTA"}));
  EXPECT_TRUE(ScreenRows().empty());
}

TEST_F(CreateGroceryListTest, DoneWithNothingTypedSavesAnEmptyList) {
  // The second script types only blanks, which must count as no quantity.
  for (const char* keys : {"1<F1>0", "1<PgDn><Down>  <F1>0"}) {
    // A fresh platform keeps the keys and screens of one run out of the next.
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(45)));
    // With an old list in place, reading back nothing means that the save replaced it, not that
    // the file was missing all along.
    WriteFile(ListName, OldList);
    EXPECT_EQ(RunProgramFromMenu(keys), 0) << keys;
    EXPECT_EQ(ReadFile(ListName), "") << keys;
  }
}

TEST_F(CreateGroceryListTest, EscLeavesTheOldListByteForByte) {
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(45)));
  // The first 1 is the menu choice, so "15" types a 5 on the first item. The scripts leave from
  // the first, second and third page.
  for (const char* keys : {"15<Esc>0", "15<PgDn>7<Down>8<Esc>0", "1<PgDn><PgDn>3<Esc>0"}) {
    platform_ = HeadlessPlatform();
    WriteFile(ListName, OldList);
    EXPECT_EQ(RunProgramFromMenu(keys), 0) << keys;
    EXPECT_EQ(ReadFile(ListName), OldList) << keys;
    // No BAK file may appear either: giving up must not even start a save.
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{ListName, "GROCERS.DTA"}))
        << keys;
  }
}

TEST_F(CreateGroceryListTest, ItemNumbersEndInColumnFifteen) {
  WriteFile("GROCERS.DTA", DataFileBytes(NumberedItems(180)));
  // Pages hold 20 items, so four steps lead from page 1 to page 5, items 81 to 100, and four more
  // to page 9, items 161 to 180.
  const std::string fourPages = testing::RepeatKeys("<PgDn>", 4);
  EXPECT_EQ(RunProgramFromMenu("1<@first>" + fourPages + "<@fifth>" + fourPages + "<@last><Esc>0"),
            0);
  const auto first = AreaAt("first", ItemFormArea);
  // One, two or three digits, the number ends in column 15 of the area, so the points line up.
  // Prices rise by a cent per item from 1.00, which makes item 161 cost 2.60.
  EXPECT_EQ(first[0], "    [  ]      1. Item 001                     1.00");
  const auto fifth = AreaAt("fifth", ItemFormArea);
  EXPECT_EQ(fifth[19], "    [  ]    100. Item 100                     1.99");
  const auto last = AreaAt("last", ItemFormArea);
  EXPECT_EQ(last[0], "    [  ]    161. Item 161                     2.60");
  EXPECT_EQ(last[19], "    [  ]    180. Item 180                     2.79");
}

TEST_F(CreateGroceryListTest, FormScreenCellForCell) {
  WriteFile("GROCERS.DTA", DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                                          {"Dairy", "Eggs, 1 dozen", 0.99},
                                          {"Meat", "Ground Beef, 1 lb", 125}}));
  EXPECT_EQ(RunProgramFromMenu("1<@form><Esc>0"), 0);
  EXPECT_TRUE(ScreenMatches(
      ScreenAt("form"), ItemFormScreen(FormHeading, FormTopEdge,
                                       {"    [  ]      1. Whole Wheat Bread            1.29",
                                        "    [  ]      2. Eggs, 1 dozen                0.99",
                                        "    [  ]      3. Ground Beef, 1 lb           125.00"})));

  const CellGrid& form = GridAt("form");
  // The grid is indexed from 0, row first; the helper takes screen positions from 1, column first.
  auto attr = [&form](int col, int row) { return form[row - 1][col - 1].attr; };
  for (auto [col, row] : {std::pair{1, 1}, {14, 1}, {65, 1}, {79, 1}, {1, 24}, {79, 24}})
    EXPECT_EQ(attr(col, row), 0x30) << "heading and keys black on cyan at " << col << "," << row;
  for (auto [col, row] : {std::pair{12, 2}, {30, 2}, {66, 2}, {12, 12}, {66, 23}})
    EXPECT_EQ(attr(col, row), 0x3F) << "frame white on cyan at " << col << "," << row;
  for (auto [col, row] : {std::pair{13, 3}, {17, 3}, {27, 3}, {30, 3}, {62, 3}, {18, 4}, {65, 22}})
    EXPECT_EQ(attr(col, row), 0x0F) << "inside white on black at " << col << "," << row;
  // Only the two cells between the brackets change colour. The bracket at 17,3 and the next item's
  // field at 18,4 were checked above as plain white on black.
  EXPECT_EQ(attr(18, 3), 0x0E) << "the field being edited, yellow on black";
  EXPECT_EQ(attr(19, 3), 0x0E);
  EXPECT_EQ(form[2][17].ch, ' ');
}

TEST_F(CreateGroceryListTest, NoDatabaseNeverWipesTheSavedList) {
  struct Case {
    const char* what;
    bool databaseExists;
    const char* keys;
  };
  // The empty database has to stay the last case, because the check after the loop reads the form
  // of the final run. In the first two cases Enter answers the message about the missing file.
  for (const Case& c : {
           Case{"missing, F1", false, "1<Enter>x<PgDn><F1>0"},
           Case{"missing, Esc", false, "1<Enter><Esc>0"},
           Case{"empty, F1", true, "1<@form><F1>0"},
       }) {
    platform_ = HeadlessPlatform();
    // Removing a file that is not there is no error, so the first round needs no special case.
    std::filesystem::remove("GROCERS.DTA");
    if (c.databaseExists) WriteFile("GROCERS.DTA", "");
    WriteFile(ListName, OldList);
    EXPECT_EQ(RunProgramFromMenu(c.keys), 0) << c.what;
    // Even F1 must keep the old list here, unlike F1 on a filled form without quantities, which
    // saves an empty one.
    EXPECT_EQ(ReadFile(ListName), OldList) << c.what;
  }
  // The empty form of the last run: heading, keys and the empty window, waiting for F1
  // or Esc.
  EXPECT_TRUE(ScreenMatches(ScreenAt("form"), ItemFormScreen(FormHeading, FormTopEdge, {})));
}

}  // namespace
}  // namespace grocer
