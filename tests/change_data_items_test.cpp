/*
 * Drives the form behind menu option 5, which edits the items of GROCERS.DTA, through whole
 * headless runs of the program. A test gives the starting items and a string of keys, then
 * compares the bytes of the saved file or the screen captured while the form was open. Fields run
 * group, item, price along each row and then on to the next row, so counts of <Down> or <Enter> in
 * the keys pick the field. F1 saves and Esc leaves the file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::Item;
using testing::ItemFormScreen;
using testing::ReadFile;
using testing::ScreenMatches;
using testing::WriteFile;

const Item Bread = {"Bakery", "Whole Wheat Bread", 1.29};
const Item Milk = {"Dairy", "Milk, 1 gal", 2.49};
const Item Beef = {"Meat", "Ground Beef, 1 lb", 125};

class ChangeDataItemsTest : public testing::HeadlessFixture {
 protected:
  // Returns the database file's bytes once the keys have been played in the form. The run also
  // captures the screen as the step "form", which is why tests can read that step without marking
  // it in their keys.
  std::string ChangeWithKeys(const std::vector<Item>& database, std::string_view keys) {
    return DatabaseAfterForm('5', database, keys);
  }
  // Window rows 1 to 20 at the step.
  std::vector<std::string> WindowRowsAt(std::string_view step) const {
    // Blank rows come back as empty strings, and text ends at its last visible character.
    return AreaAt(step, testing::ItemFormArea);
  }
};

TEST_F(ChangeDataItemsTest, FormScreen) {
  ChangeWithKeys({{"Bakery", "Whole Wheat Bread", 1.294}, Beef}, "<Esc>");
  EXPECT_TRUE(ScreenMatches(
      ScreenAt("form"),
      ItemFormScreen("              Food Group            Food Item          Unit Price",
                     "           ╔════════════════Change Item In Database══════════════╗",
                     {"  Bakery                Whole Wheat Bread    [1.29 ]",
                      "  Meat                  Ground Beef, 1 lb    [125.0]"})));
  // Grid row 0 is the heading, row 1 the frame and row 2 the first item. An attribute's high hex
  // digit is the background and its low one the text colour.
  const CellGrid& screen = GridAt("form");
  EXPECT_EQ(screen[0][14].attr, 0x30) << "heading black on cyan";
  EXPECT_EQ(screen[1][11].attr, 0x3F) << "frame white on cyan";
  EXPECT_EQ(screen[2][14].attr, 0x0E) << "the group field being edited is yellow";
  EXPECT_EQ(screen[2][36].attr, 0x0F);
}

TEST_F(ChangeDataItemsTest, PriceFields) {
  struct Case {
    double price;
    const char* keys;  // from the group field of the first row
    double saved;
  };
  // A price field left alone keeps its price exactly, whatever its five cells show;
  // what is typed is what the field holds.
  for (const Case& c : {
           // Typing replaces characters of the text shown: 2 over "1.29" gives 2.29, and <Del> on
           // "1235" leaves 235. Two rows have six fields and <Up> wraps, so four of them from the
           // first field reach the first row's price. Retyping 1235 over 1234.56 counts as a
           // change even though the text looks the same. A 9 typed over "*****" leaves no number,
           // so 0 is saved.
           Case{1.294, "<F1>", 1.294},
           Case{1.294, "<Enter><Enter><Enter><F1>", 1.294},
           Case{0.5, "<F1>", 0.5},
           Case{1.29, "<Enter><Enter>2<F1>", 2.29},
           Case{1.29, "<Down><Down><Del><Del><Del><Del><F1>", 0},
           Case{1.29, "<Up><Up><Up><Up>5<PgDn><F1>", 5.29},
           Case{125, "<Enter><Enter><Enter><F1>", 125},
           Case{1234.56, "<Enter><Enter><Enter><F1>", 1234.56},
           Case{1234.56, "<F1>", 1234.56},
           Case{1234.56, "<Enter><Enter>1235<F1>", 1235},
           Case{1234.56, "<Enter><Enter><End><Del>5<F1>", 1235},
           Case{1234.56, "<Enter><Enter><Del><F1>", 235},
           Case{123456.78, "<Enter><Enter><Enter><F1>", 123456.78},
           Case{123456.78, "<Enter><Enter>9<F1>", 0},
       }) {
    platform_ = HeadlessPlatform();
    EXPECT_EQ(ChangeWithKeys({{"Bakery", "Bread", c.price}, Milk}, c.keys),
              DataFileBytes({{"Bakery", "Bread", c.saved}, Milk}))
        << c.price << " " << c.keys;
  }
}

// Each price as closely as five cells show it, inside its brackets: on a page's last row
// a longer text would reach the window's last cell and scroll every row away from its
// field.
TEST_F(ChangeDataItemsTest, PricesShowAsCloselyAsTheirFieldAllows) {
  auto items = testing::NumberedItems(20);
  // Decimals are dropped until the rounded text fits: 99.999 would be "100.00", six characters, so
  // it shows as "100.0". 99999.99 rounds to six digits even without decimals, hence the asterisks.
  const double prices[] = {1.294, 0.5, 125, 99.999, 1234.56, 99999.99, 100000, 0, -1.5};
  const char* const shown[] = {"1.29 ", "0.50 ", "125.0", "100.0", "1235 ",
                               "*****", "*****", "0.00 ", "-1.50"};
  // Nine prices from index 11 end at index 19, so the last one lands on the page's twentieth and
  // last row.
  for (std::size_t i = 0; i < std::size(prices); ++i)
    items[i + 11].price = prices[i];
  ChangeWithKeys(items, "<Esc>");
  const auto rows = WindowRowsAt("form");
  EXPECT_EQ(rows[0].substr(0, 30), "  Group 01              Item 0");
  for (std::size_t i = 0; i < std::size(prices); ++i)
    EXPECT_EQ(rows[i + 11].substr(45), "[" + std::string(shown[i]) + "]") << prices[i];
}

TEST_F(ChangeDataItemsTest, F1SavesInKeyOrder) {
  // No field is touched, yet the rows are written sorted by group.
  EXPECT_EQ(ChangeWithKeys({Beef, Milk, Bread}, "<F1>"), DataFileBytes({Bread, Milk, Beef}));
}

TEST_F(ChangeDataItemsTest, ChangedNamesAreSortedAndPadded) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<Item> file;
  };
  const Item yogurt = {"Dairy", "Yogurt", 0.89};
  // With three fields a row, nine <Down> reach the fourth row's group and seven the third row's
  // item. An emptied group sorts before the others, and blanks typed before a name are not saved.
  for (const Case& c : {
           Case{"group renamed",
                testing::RepeatKeys("<Down>", 9) + "Bakery<F1>",
                {{"Bakery", "Ground Beef, 1 lb", 125}, Bread, Milk, yogurt}},
           Case{"item renamed",
                testing::RepeatKeys("<Down>", 7) + "Butter<F1>",
                {Bread, {"Dairy", "Butter", 0.89}, Milk, Beef}},
           Case{"group emptied",
                "<Down><Down><Down>" + testing::RepeatKeys("<Del>", 20) + "<F1>",
                {{"", "Milk, 1 gal", 2.49}, Bread, yogurt, Beef}},
           Case{"blanks typed before a name", "<Down><Ins>  <F1>", {Bread, Milk, yogurt, Beef}},
       }) {
    platform_ = HeadlessPlatform();
    EXPECT_EQ(ChangeWithKeys({Bread, Milk, yogurt, Beef}, c.keys), DataFileBytes(c.file)) << c.what;
  }
}

TEST_F(ChangeDataItemsTest, ChangesSurvivePageChanges) {
  auto items = testing::NumberedItems(45);
  // Item 21 is the first row of the second page; back on the first, item 1's price.
  const std::string file = ChangeWithKeys(items, "<PgDn><Down>Changed<PgUp><Enter><Enter>7<F1>");
  // "Changed" covers seven characters of the old name; its eighth, "1", stays.
  items[20].item = "Changed1";
  items[0].price = 7;
  EXPECT_EQ(file, DataFileBytes(items));
}

TEST_F(ChangeDataItemsTest, EscLeavesTheFileUntouched) {
  // Out of order on purpose: a save would sort the rows and so change the bytes.
  const std::vector<Item> unsorted = {Beef, Bread};
  WriteFile("GROCERS.DTA", DataFileBytes(unsorted));
  // An old time on the file also exposes a rewrite with identical bytes.
  const auto old = testing::MakeFileOld("GROCERS.DTA");
  EXPECT_EQ(RunProgramFromMenu("5Bakery<Enter>Pie<Enter>9<PgDn><Esc>0"), 0);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes(unsorted));
  EXPECT_EQ(std::filesystem::last_write_time("GROCERS.DTA"), old);
}

TEST_F(ChangeDataItemsTest, MissingDatabaseGivesAnEmptyFormThatWritesNothing) {
  EXPECT_EQ(RunProgramFromMenu("5<@not-found><Enter><@form>x<F1>0"), 0);
  EXPECT_EQ(ScreenAt("not-found")[9],
            std::string(19, ' ') + "<<ERROR>> File GROCERS.DTA was not found in sub-directory");
  // No rows means no field to take the x, and F1 must not create a file.
  EXPECT_EQ(WindowRowsAt("form"), std::vector<std::string>(20));
  EXPECT_FALSE(testing::FileExists("GROCERS.DTA"));
}

}  // namespace
}  // namespace grocer
