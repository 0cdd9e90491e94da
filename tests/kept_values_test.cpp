// Values kept as they were loaded: a quantity or a price the user leaves alone is saved
// exactly as it was, whatever its field can show of it; what the user types is what the
// field holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_scenario.h"
#include "scenario.h"
#include "screens.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ItemFormArea;
using testing::ListEntry;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::WriteFile;

// The fixture writes the starting list under this name and the tests read it back by it, so the
// program has to pick the same name for its current list.
const std::string ListName = "10-14-87.DAT";

// In database order at the database's prices, so that a list rebuilt from the database
// comes out the same.
const std::vector<testing::Item> Database = {{"Bakery", "Whole Wheat Bread", 1.29},
                                             {"Dairy", "Eggs, 1 dozen", 1234.56},
                                             {"Dairy", "Milk, 1 gal", 1.294},
                                             {"Produce", "Bananas, 1 lb", 0.30}};
// The quantities are chosen for a field two cells wide: 150 does not fit, while 0.5 and 0.4 fit
// only without their leading zero. The price 1.294 has a third decimal that the form leaves out.
const std::string List = ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.29, 150},
                                        {"Dairy", "Eggs, 1 dozen", 1234.56, 2},
                                        {"Dairy", "Milk, 1 gal", 1.294, 0.5},
                                        {"Produce", "Bananas, 1 lb", 0.30, 0.4}});

// GoogleTest builds a new fixture object for each test, so a test starts from these two files
// whatever the one before it saved.
class KeptValuesTest : public testing::HeadlessFixture {
 protected:
  KeptValuesTest() {
    WriteFile("GROCERS.DTA", DataFileBytes(Database));
    WriteFile(ListName, List);
  }
};

// Comparing bytes catches a save that goes through the screen text, such as 1.294 written back as
// 1.29 or 150 lost behind its stars.
TEST_F(KeptValuesTest, FieldsLeftAloneSaveTheFilesByteForByte) {
  struct Case {
    const char* what;
    const char* keys;  // from the main menu
  };
  for (const Case& c : {
           Case{"option 2", "2<F1>"},
           Case{"option 2, every field visited", "2<Down><Down><Down><PgDn><F1>"},
           Case{"option 3", "3<Enter><F1>"},
           Case{"option 3, every field visited", "3<Enter><Down><Down><Down><PgDn><F1>"},
           Case{"option 5", "5<F1>"},
           Case{"option 5, every field visited",
                "5<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><"
                "F1>"},
           Case{"option 6", "6<Down><Down><Down><F1>"},
       }) {
    // A fresh platform keeps the previous run's state out of this one. The files are not written
    // again, so each case starts from what the last one saved, and a case that changes them can
    // make later ones fail too.
    platform_ = HeadlessPlatform();
    EXPECT_EQ(RunProgramFromMenu(std::string(c.keys) + "0"), 0) << c.what;
    EXPECT_EQ(ReadFile(ListName), List) << c.what;
    EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes(Database)) << c.what;
  }
}

TEST_F(KeptValuesTest, PresetQuantitiesShowAsCloselyAsTwoCellsCan) {
  EXPECT_EQ(RunProgramFromMenu("3<Enter><@form><Esc>0"), 0);
  std::vector<std::string> form = {
      "    [**]      1. Whole Wheat Bread            1.29",
      "    [ 2]      2. Eggs, 1 dozen               1234.56",
      "    [.5]      3. Milk, 1 gal                  1.29",
      "    [.4]      4. Bananas, 1 lb                0.30",
  };
  // Pads the four rows with empty ones to 20, so the rows below the items must be blank as well.
  form.resize(20);
  EXPECT_EQ(AreaAt("form", ItemFormArea), form);
}

TEST_F(KeptValuesTest, TypedQuantitiesAreWhatTheFieldsHold) {
  struct Case {
    const char* what;
    const char* keys;  // in option 3's form
    // Expected quantities, where 0 means that the saved list has no line for the item.
    double bread;
    double milk;
  };
  // Typing replaces the cell under the cursor and leaves the other: 3 over the point of .5 gives
  // 35, and 1 over its 5 gives .1. A lone point, or a digit beside a leftover star, counts as 0.
  for (const Case& c : {
           Case{"two digits over **", "12<F1>", 12, 0.5},
           Case{"one digit over **", "3<F1>", 0, 0.5},
           Case{"** cleared", "<Del><Del><F1>", 0, 0.5},
           Case{"a digit over the point of .5", "<Down><Down>3<F1>", 150, 35},
           Case{".5 typed again", "<Down><Down>.5<F1>", 150, 0.5},
           Case{"1 over the 5 of .5", "<Down><Down><Right>1<F1>", 150, 0.1},
           Case{"5 deleted from .5", "<Down><Down><Right><Del><F1>", 150, 0},
       }) {
    platform_ = HeadlessPlatform();
    // Each case changes the list, so it is written again before the next run.
    WriteFile(ListName, List);
    EXPECT_EQ(RunProgramFromMenu("3<Enter>" + std::string(c.keys) + "0"), 0) << c.what;
    std::vector<ListEntry> expected;
    if (c.bread != 0) expected.push_back({"Bakery", "Whole Wheat Bread", 1.29, c.bread});
    expected.push_back({"Dairy", "Eggs, 1 dozen", 1234.56, 2});
    if (c.milk != 0) expected.push_back({"Dairy", "Milk, 1 gal", 1.294, c.milk});
    expected.push_back({"Produce", "Bananas, 1 lb", 0.30, 0.4});
    EXPECT_EQ(ReadFile(ListName), ListFileBytes(expected)) << c.what;
  }
}

// A fraction is typed in option 1 as ".5"; options 2 and 3 then keep it.
TEST_F(KeptValuesTest, AFractionTypedInOption1Stays) {
  // Two Downs reach the third item, milk, and one more reaches bananas. Bread and eggs get no
  // quantity and drop out, although the list on disk had them.
  EXPECT_EQ(RunProgramFromMenu("1<Down><Down>.5<Down>.4<F1>"
                               "2<F1>3<Enter><F1>0"),
            0);
  EXPECT_EQ(ReadFile(ListName), ListFileBytes({{"Dairy", "Milk, 1 gal", 1.294, 0.5},
                                               {"Produce", "Bananas, 1 lb", 0.30, 0.4}}));
}

}  // namespace
}  // namespace grocer
