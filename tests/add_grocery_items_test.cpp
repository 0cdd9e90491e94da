#include <gtest/gtest.h>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ItemFormArea;
using testing::ListEntry;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::WriteFile;

const std::string ListName = "10-14-87.DAT";

const std::string Database = DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29},
                                            {"Dairy", "Eggs, 1 dozen", 1.09},
                                            {"Dairy", "Milk, 1 gal", 2.50},
                                            {"Produce", "Apples, 1 lb", 0.40},
                                            {"Produce", "Bananas, 1 lb", 0.30},
                                            {"Snacks", "Apples, 1 lb", 0.75}});

class AddGroceryItemsTest : public testing::HeadlessFixture {
 protected:
  // Runs option 3 over Database with the list and the keys after the list display's
  // wait (one, for a list of up to 20 lines), the steps "list" and "form"; returns the
  // list file after.
  std::string Add(const std::string& list, const std::string& formKeys) {
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", Database);
    WriteFile(ListName, list);
    EXPECT_EQ(RunProgramFromMenu("3<@list><Enter><@form>" + formKeys + "0"), 0) << formKeys;
    return ReadFile(ListName);
  }
};

TEST_F(AddGroceryItemsTest, ListIsRebuiltFromTheDatabase) {
  const std::string list = ListFileBytes({
      {"Dairy", "Eggs, 1 dozen", 0.99, 2},       // price changed since
      {"Deli", "Pastrami, 1 lb", 4.00, 1},       // no longer in the database
      {"Produce", "Apples, 1 lb", 0.40, 3},      // the name is under two groups
      {"Dairy", "Milk, 1 gal", 2.50, 0.5},       // kept, not rounded to 1
      {"Produce", "Bananas, 1 lb", 0.30, 0.4},   // kept, not rounded to 0
      {"Bakery", "Whole Wheat Bread", 1.29, 1},  // the later line wins
      {"Bakery", "Whole Wheat Bread", 1.29, 4},
  });
  EXPECT_EQ(Add(list, "<F1>"), ListFileBytes({
                                   {"Bakery", "Whole Wheat Bread", 1.29, 4},
                                   {"Dairy", "Eggs, 1 dozen", 1.09, 2},
                                   {"Dairy", "Milk, 1 gal", 2.50, 0.5},
                                   {"Produce", "Apples, 1 lb", 0.40, 3},
                                   {"Produce", "Bananas, 1 lb", 0.30, 0.4},
                                   {"Snacks", "Apples, 1 lb", 0.75, 3},
                               }));
  // The list was shown first, as it was stored.
  EXPECT_EQ(AreaAt("list", {.left = 8, .top = 2, .right = 71, .bottom = 23})[1],
            "     1   Pastrami, 1 lb       At  4.00  Each Totals    4.00");
  EXPECT_EQ(ScreenAt("form")[0],
            "            How Many ?           Food Item             Unit Price");
  EXPECT_EQ(ScreenAt("form")[1],
            "           ╔══════════════[Add Items To Grocery List]════════════╗");
  std::vector<std::string> form = {
      "    [ 4]      1. Whole Wheat Bread            1.29",
      "    [ 2]      2. Eggs, 1 dozen                1.09",
      "    [.5]      3. Milk, 1 gal                  2.50",
      "    [ 3]      4. Apples, 1 lb                 0.40",
      "    [.4]      5. Bananas, 1 lb                0.30",
      "    [ 3]      6. Apples, 1 lb                 0.75",
  };
  form.resize(20);  // the rows below the items blank
  EXPECT_EQ(AreaAt("form", ItemFormArea), form);

  EXPECT_TRUE(ScreenRows().empty());
}

TEST_F(AddGroceryItemsTest, PresetFieldsEditedUntouchedOrCleared) {
  const std::string list = ListFileBytes({{"Dairy", "Eggs, 1 dozen", 1.09, 2},
                                          {"Dairy", "Milk, 1 gal", 2.50, 3},
                                          {"Produce", "Apples, 1 lb", 0.40, 1}});
  // 5 on the bread; the eggs visited (the blank stripped); the milk cleared; the apples
  // of both groups untouched.
  EXPECT_EQ(Add(list, "5<Down><Down><Del><Del><F1>"),
            ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 5},
                           {"Dairy", "Eggs, 1 dozen", 1.09, 2},
                           {"Produce", "Apples, 1 lb", 0.40, 1},
                           {"Snacks", "Apples, 1 lb", 0.75, 1}}));
  EXPECT_EQ(Add(list, "5<Down><Down><Del><Del><Esc>"), list) << "Esc leaves the list";
}

TEST_F(AddGroceryItemsTest, EmptyListWorksLikeCreatingOne) {
  EXPECT_EQ(Add("", "<Down>3<F1>"), ListFileBytes({{"Dairy", "Eggs, 1 dozen", 1.09, 3}}));
}

TEST_F(AddGroceryItemsTest, ExtendedKeyAtTheListsLastWaitReachesTheForm) {
  platform_ = HeadlessPlatform();
  WriteFile("GROCERS.DTA", Database);
  WriteFile(ListName, "");
  // Alt+M is Esc for the wait, then its scan code 50, a "2", typed into the first field.
  EXPECT_EQ(RunProgramFromMenu("3<Alt-M><F1>0"), 0);
  EXPECT_EQ(ReadFile(ListName), ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 2}}));
}

TEST_F(AddGroceryItemsTest, NoDatabaseNeverWipesTheList) {
  const std::string list = ListFileBytes({{"Dairy", "Eggs, 1 dozen", 1.09, 2}});
  WriteFile(ListName, list);
  // The list, the database's error screen, then the empty form until F1.
  EXPECT_EQ(RunProgramFromMenu("3<Enter><@error><Enter><@form>x<F1>0"), 0);
  EXPECT_EQ(ReadFile(ListName), list);
  EXPECT_EQ(ScreenAt("error")[9].substr(19, 9), "<<ERROR>>");
  EXPECT_EQ(AreaAt("form", ItemFormArea), std::vector<std::string>(20, ""));
}

// Options 2 and 3 would lose the lines beyond the 180 they could load.
TEST_F(AddGroceryItemsTest, ListLongerThanTheTableIsNotRewritten) {
  std::vector<ListEntry> entries;
  for (int i = 1; i <= 185; ++i)
    entries.push_back({"Produce", "Item " + std::to_string(i), 1.0, 1.0});
  const std::string list = ListFileBytes(entries);
  // Option 2: the warning, the refusal. Option 3: the warning, nine screens, the refusal.
  for (const std::string& keys :
       {std::string("2<@warning><Enter><@refusal><Enter>0"),
        "3<@warning><Enter>" + testing::RepeatKeys("<Enter>", 9) + "<@refusal><Enter>0"}) {
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", Database);
    WriteFile(ListName, list);
    EXPECT_EQ(RunProgramFromMenu(keys), 0) << keys;
    EXPECT_EQ(ScreenAt("warning")[9],
              std::string(19, ' ') + "<<ERROR>> File 10-14-87.DAT has more than 180 lines")
        << keys;
    EXPECT_EQ(ScreenAt("refusal")[9],
              std::string(19, ' ') + "<<ERROR>> File 10-14-87.DAT was not changed")
        << keys;
    EXPECT_EQ(ReadFile(ListName), list) << keys;
  }
}

// The list is rebuilt from the database: a database loaded only in part would drop the
// lines of the items it could not offer.
TEST_F(AddGroceryItemsTest, DatabaseLongerThanTheTableLeavesTheListAlone) {
  const std::string list = ListFileBytes({{"Group 19", "Item 185", 2.84, 3}});
  WriteFile("GROCERS.DTA", DataFileBytes(testing::NumberedItems(185)));
  WriteFile(ListName, list);
  // The list, the database's warning, the refusal.
  EXPECT_EQ(RunProgramFromMenu("3<Enter><@warning><Enter><@refusal><Enter>0"), 0);
  EXPECT_EQ(ScreenAt("warning")[9],
            std::string(19, ' ') + "<<ERROR>> File GROCERS.DTA has more than 180 lines");
  EXPECT_EQ(ScreenAt("refusal")[9],
            std::string(19, ' ') + "<<ERROR>> File 10-14-87.DAT was not changed");
  EXPECT_EQ(ScreenAt("refusal")[11],
            std::string(19, ' ') + "GROCERS.DTA has more than 180 lines, not all can be offered");
  EXPECT_EQ(ReadFile(ListName), list);
}

}  // namespace
}  // namespace grocer
