/*
 * Runs the program through option 7 on a headless platform and checks what it shows and what it
 * stores in GROCERS.DTA. A test usually writes a data file, plays a script of keys in which
 * <@name> marks a step, then looks at the screen kept for that step and at the file's bytes. Row
 * vectors and cell grids count from 0 while the screen counts from 1, so rows[12] of WindowRowsAt
 * is screen row 14, the question's line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::Item;
using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

// In sorted order already, so a new item's place in the expected files depends only on its own
// group and name.
const std::vector<Item> TwoItems = {{"Bakery", "Whole Wheat Bread", 1.29},
                                    {"Meat", "Ground Beef, 1 lb", 125}};

class AddDataItemsTest : public testing::HeadlessFixture {
 protected:
  // Runs option 7 on a database with the keys typed after the listing's one page, from
  // the step "question".
  int AddWithKeys(const std::vector<Item>& database, std::string_view keys) {
    WriteFile("GROCERS.DTA", DataFileBytes(database));
    // The <Enter> leaves the listing and the last 0 is for the menu, so keys must answer the
    // question until the program is back there.
    return RunProgramFromMenu("7<Enter><@question>" + std::string(keys) + "0");
  }
  // Window rows 1 to 20 at the step.
  std::vector<std::string> WindowRowsAt(std::string_view step) const {
    return AreaAt(step, Rect{.left = 3, .top = 2, .right = 77, .bottom = 21});
  }
};

TEST_F(AddDataItemsTest, QuestionScreenListsTheGroups) {
  EXPECT_EQ(AddWithKeys(TwoItems, "n"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("question"), Rows(R"(
 ╔═══════════════════════════[Add Items To Database]═════════════════════════╗
 ║    FoodGroups Available                                                   ║
 ║    ─────────────────────                                                  ║
 ║    Bakery                                                                 ║
 ║    Meat                                                                   ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║    Do You Want To Add A Data Item ?  (Y/N)                                ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ║                                                                           ║
 ╚═══════════════════════════════════════════════════════════════════════════╝

F1 - Accept     PgUp - Accept       PgDn - Accept       ESC - Quit    Move - ↑↓)")));
  const CellGrid& screen = GridAt("question");
  // Index 23 is screen row 24. In an attribute the high digit is the background and the low one
  // the text: 3 cyan and 0 black here, 0 black and F white below.
  EXPECT_EQ(screen[23][0].attr, 0x30) << "key line black on cyan";
  EXPECT_EQ(screen[0][1].attr, 0x0F) << "frame white on black";
}

TEST_F(AddDataItemsTest, EntryRowsWhileTheGroupIsTyped) {
  EXPECT_EQ(AddWithKeys(TwoItems, "yDa<@typed><Esc>n"), 0);
  const auto rows = WindowRowsAt("typed");
  EXPECT_EQ(rows[12], "") << "the question is erased";
  EXPECT_EQ(rows[15], "   Enter The Food Group : [Da                  ]");
  EXPECT_EQ(rows[17], "    Enter The Food Item : [                    ]");
  EXPECT_EQ(rows[19], "      Enter Items Price : [00.00]");
  const CellGrid& screen = GridAt("typed");
  // Window row 15 is grid row 16, and the 27 characters up to the bracket put the field's first
  // cell at column index 29. Grid row 20 is the price field, not being edited.
  EXPECT_EQ(screen[16][29].attr, 0x0E) << "the field being edited is yellow";
  EXPECT_EQ(screen[20][29].attr, 0x0F);
}

TEST_F(AddDataItemsTest, AcceptedItemsAreSortedIntoTheFile) {
  struct Case {
    const char* keys;
    std::vector<Item> file;
  };
  const Item& bread = TwoItems[0];
  const Item& beef = TwoItems[1];
  // Keys overwrite the preset 00.00 from its first character: 5 gives 50.00, 1.50 gives 1.500, and
  // .5 gives .5.00, which is no number and is stored as 0. Five <Del> empty the field, so .5 then
  // counts as 0.5, and an empty price is 0. Blanks around a group are dropped, and lower case
  // sorts after upper case, which puts bakery behind Meat.
  for (const Case& c : {
           Case{"yDairy<Enter>Milk, 1 gal<Enter>2.49<F1>yFruit<Enter>Pears<Esc>n",
                {bread, {"Dairy", "Milk, 1 gal", 2.49}, beef}},
           Case{"yFish<Enter>Cod<Enter>5<F1>n", {bread, {"Fish", "Cod", 50}, beef}},
           Case{"yEggs<F1>N", {bread, {"Eggs", "", 0}, beef}},
           Case{"yBakery<Enter>Bagels<Enter>1.50<PgDn>n", {{"Bakery", "Bagels", 1.5}, bread, beef}},
           Case{"y  Meat <Enter>Bacon<Enter>12.5<Del><PgUp>n",
                {bread, {"Meat", "Bacon", 12.5}, beef}},
           Case{"ybakery<Enter>x<Enter><Del><Del><Del><Del><Del><F1>n",
                {bread, beef, {"bakery", "x", 0}}},
           Case{"yZ<Enter>z<Enter>1.2.3<F1>yA<Enter>a<Enter><Del><Del><Del><Del><Del>.5<F1>n",
                {{"A", "a", 0.5}, bread, beef, {"Z", "z", 0}}},
           Case{"yB<Enter>b<Enter>.5<F1>n", {{"B", "b", 0}, bread, beef}},
       }) {
    // A fresh platform for each case, so the steps and screens of the last one cannot be mistaken
    // for this one's.
    platform_ = HeadlessPlatform();
    EXPECT_EQ(AddWithKeys(TwoItems, c.keys), 0) << c.keys;
    EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes(c.file)) << c.keys;
  }
}

TEST_F(AddDataItemsTest, NoAcceptedItemLeavesTheFileUntouched) {
  // Out of order, so a rewrite would show in the bytes as well as in the time.
  const std::vector<Item> unsorted = {TwoItems[1], TwoItems[0]};
  // The last script fills in part of an item and leaves with Esc, which must not count as an
  // accepted one.
  for (const char* keys : {"n", "N", "x<Enter><Down>n", "yFruit<Enter>Pears<Esc>n"}) {
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", DataFileBytes(unsorted));
    // A file written a moment ago could get the same time again; an old time makes a rewrite show.
    const auto old = testing::MakeFileOld("GROCERS.DTA");
    EXPECT_EQ(RunProgramFromMenu("7<Enter>" + std::string(keys) + "0"), 0) << keys;
    EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes(unsorted)) << keys;
    EXPECT_EQ(std::filesystem::last_write_time("GROCERS.DTA"), old) << keys;
  }
}

TEST_F(AddDataItemsTest, OtherAnswersAskAgain) {
  EXPECT_EQ(AddWithKeys(TwoItems, "x<@after-x><Enter><@after-enter>n"), 0);
  for (const char* step : {"question", "after-x", "after-enter"})
    EXPECT_EQ(WindowRowsAt(step)[12], "    Do You Want To Add A Data Item ?  (Y/N)") << step;
}

TEST_F(AddDataItemsTest, GroupsInTwoColumns) {
  struct Case {
    int groupCount;
    std::vector<std::string> rows;  // window rows 3 to 12
  };
  auto group = [](int k) {
    char name[16];
    // Two digits keep the groups in number order when sorted as text, with 09 before 10.
    std::snprintf(name, sizeof name, "Group %02d", k);
    return std::string(name);
  };
  auto left = [&](int k) { return "    " + group(k); };
  // 25 blanks are the 4 before a left name, its 8 characters and the 13 between, so both builders
  // put the second column in the same place.
  auto right = [](const std::string& text) { return std::string(25, ' ') + text; };
  auto both = [&](int k) { return (left(k) + std::string(13, ' ')) + group(k + 8); };
  // The left column takes 8 groups and the right one 10, so 18 fit exactly. With 30 the right
  // column's last line becomes a count: 17 are named and 30 - 17 = 13 are left.
  for (const Case& c : {
           Case{7, {left(1), left(2), left(3), left(4), left(5), left(6), left(7), "", "", ""}},
           Case{10,
                {both(1), both(2), left(3), left(4), left(5), left(6), left(7), left(8), "", ""}},
           Case{18,
                {both(1), both(2), both(3), both(4), both(5), both(6), both(7), both(8),
                 right(group(17)), right(group(18))}},
           Case{30,
                {both(1), both(2), both(3), both(4), both(5), both(6), both(7), both(8),
                 right(group(17)), right("... and 13 more")}},
       }) {
    platform_ = HeadlessPlatform();
    std::string listing;
    // One <Enter> per page of 20, rounded up: 7 groups need (7 + 19) / 20 = 1 and 30 need 2.
    for (int page = 0; page < (c.groupCount + 19) / 20; ++page)
      listing += "<Enter>";
    WriteFile("GROCERS.DTA", DataFileBytes(testing::NumberedItems(c.groupCount, 1)));
    EXPECT_EQ(RunProgramFromMenu("7" + listing + "<@question>n0"), 0);
    const auto rows = WindowRowsAt("question");
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 12), c.rows)
        << c.groupCount << " groups";
    EXPECT_EQ(rows[12], "    Do You Want To Add A Data Item ?  (Y/N)") << c.groupCount;
  }
}

TEST_F(AddDataItemsTest, MissingDatabaseIsCreatedWithTheNewItems) {
  // The not-found screen, over the menu and again over itself; the empty listing.
  EXPECT_EQ(RunProgramFromMenu("7<@not-found><Enter><@again><Enter><Enter><@question>"
                               "yDairy<Enter>Milk<Enter>2.49<F1>n0"),
            0);
  for (const char* step : {"not-found", "again"})
    EXPECT_EQ(ScreenAt(step)[9],
              "      ║            <<ERROR>> File GROCERS.DTA was not found in sub-directory")
        << step;
  const auto question = WindowRowsAt("question");
  EXPECT_EQ(question[2], "") << "no group listed";
  EXPECT_EQ(question[12], "    Do You Want To Add A Data Item ?  (Y/N)");
  // The file did not exist before, so its whole content is the one new item.
  EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes({{"Dairy", "Milk", 2.49}}));
}

TEST_F(AddDataItemsTest, FullTableRefusesAnotherItem) {
  const auto almostFull = testing::NumberedItems(MaxItems - 1);
  WriteFile("GROCERS.DTA", DataFileBytes(almostFull));
  // One item fits; the next "y" is refused with a message, and the question comes back.
  std::string listing;
  // 179 rows at 20 a page make 9 pages, the last with 19 rows.
  for (int page = 0; page < 9; ++page)
    listing += "<Enter>";
  const std::string keys = "7" + listing + "yZoo<Enter>Zebra<Enter>1<F1>y";
  EXPECT_EQ(RunProgramFromMenu(keys + "<@refusal><Enter><@again>n0"), 0);
  const auto message = ScreenAt("refusal");
  EXPECT_EQ(message[9], std::string(19, ' ') + "<<ERROR>> GROCERS.DTA is full: it holds 180 items");
  EXPECT_EQ(message[11],
            std::string(19, ' ') + "Delete items with Option 6 to make room for new ones");
  EXPECT_EQ(message[23], std::string(24, ' ') + "Hit ENTER to continue...");
  const auto again = WindowRowsAt("again");
  EXPECT_EQ(again[2], "    Group 01" + std::string(13, ' ') + "Group 09");
  EXPECT_EQ(again[12], "    Do You Want To Add A Data Item ?  (Y/N)");
  auto expected = almostFull;
  // Zoo sorts behind the numbered groups, so it goes last; the 1 typed over 00.00 reads as 10.00.
  expected.push_back({"Zoo", "Zebra", 10});
  EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes(expected));
}

}  // namespace
}  // namespace grocer
