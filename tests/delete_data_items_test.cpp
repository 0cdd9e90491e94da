/*
 * Plays menu option 6, which deletes items from GROCERS.DTA by marking them with D or d on a paged
 * form. The helper takes a database and the keys of the form and returns the bytes of the file
 * after the run, to be compared with the items that should remain. Marks are only gathered while
 * the form is open: F1 writes the unmarked items in their old order, Esc writes nothing. Two tests
 * start the program themselves, as they need an old file time or no file at all.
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
using testing::RepeatKeys;
using testing::ScreenMatches;
using testing::WriteFile;

class DeleteDataItemsTest : public testing::HeadlessFixture {
 protected:
  // The keys have to close the form with F1 or Esc. The step "form", which FormScreen reads, is
  // marked by DatabaseAfterForm.
  std::string DeleteWithKeys(const std::vector<Item>& database, std::string_view keys) {
    return DatabaseAfterForm('6', database, keys);
  }
  // The database without the items at the given positions (1-based).
  static std::vector<Item> Without(std::vector<Item> items, const std::vector<int>& positions) {
    // The positions must be in rising order: erasing 2 before 21 would make 21 mean the old 22.
    // The unsigned k is tested before it is lowered, so an empty vector runs no pass.
    for (std::size_t k = positions.size(); k-- > 0;)  // the last first, so the others stay
      items.erase(items.begin() + (positions[k] - 1));
    return items;
  }
  // Window rows 1 to 20 at the step.
  std::vector<std::string> WindowRowsAt(std::string_view step) const {
    return AreaAt(step, testing::ItemFormArea);
  }
};

TEST_F(DeleteDataItemsTest, FormScreen) {
  DeleteWithKeys({{"Bakery", "Whole Wheat Bread", 1.29}, {"Meat", "Ground Beef, 1 lb", 125}},
                 "<Esc>");
  EXPECT_TRUE(ScreenMatches(
      ScreenAt("form"),
      ItemFormScreen("           D to Delete        Food Item                Unit Price",
                     "           ╔═════════════[Delete Items From Database]════════════╗",
                     {"    [ ]       1. Whole Wheat Bread            1.29",
                      "    [ ]       2. Ground Beef, 1 lb           125.00"})));
  const CellGrid& screen = GridAt("form");
  EXPECT_EQ(screen[0][11].attr, 0x30) << "heading black on cyan";
  EXPECT_EQ(screen[2][17].attr, 0x0E) << "the mark field being edited is yellow";
  EXPECT_EQ(screen[3][17].attr, 0x0F);
}

TEST_F(DeleteDataItemsTest, ThreeDigitNumbersEndInColumn15) {
  DeleteWithKeys(testing::NumberedItems(MaxItems), RepeatKeys("<PgDn>", 8) + "<@last-page><Esc>");
  const auto lastPage = WindowRowsAt("last-page");
  EXPECT_EQ(lastPage[0], "    [ ]     161. Item 161                     2.60");
  EXPECT_EQ(lastPage[19], "    [ ]     180. Item 180                     2.79");
}

TEST_F(DeleteDataItemsTest, MarkedItemsAreLeftOutAndTheRestKeepTheirOrder) {
  // Out of order, so a sort would show.
  auto items = testing::NumberedItems(45);
  std::reverse(items.begin(), items.end());
  struct Case {
    const char* what;
    std::string keys;
    std::vector<int> deleted;
  };
  // A page opens on its first line, so d after one PgDn marks 21. In the last case the third page
  // starts at 41 and Down leads to 42; the way back goes over 6 to 25 to the first page, and both
  // marks must survive it.
  for (const Case& c : {
           Case{"marks on two pages, F1 on a third", "<Down>D<PgDn>d<PgDn><F1>", {2, 21}},
           Case{"nothing marked", "<F1>", {}},
           Case{"other letters are not marks", "x <Down>1<Down>e<F1>", {}},
           Case{"a mark taken back", "D<Left><Del><Down>D<BS><Down>D<F1>", {3}},
           Case{"marks kept on the way back", "D<PgDn><PgDn><Down>D<PgUp><PgUp><F1>", {1, 42}},
       }) {
    platform_ = HeadlessPlatform();
    EXPECT_EQ(DeleteWithKeys(items, c.keys), DataFileBytes(Without(items, c.deleted))) << c.what;
  }
}

TEST_F(DeleteDataItemsTest, EveryItemMarkedLeavesAnEmptyFile) {
  const std::string keys = RepeatKeys("D<Down>", 20) + "<PgDn>" + RepeatKeys("D<Down>", 5) + "<F1>";
  EXPECT_EQ(DeleteWithKeys(testing::NumberedItems(25), keys), "");
}

TEST_F(DeleteDataItemsTest, EscAfterMarkingLeavesTheFileUntouched) {
  const std::string bytes = DataFileBytes(testing::NumberedItems(25));
  WriteFile("GROCERS.DTA", bytes);
  // Equal bytes could also come from a rewrite. With the time set back beforehand, a write would
  // show as a newer time.
  const auto old = testing::MakeFileOld("GROCERS.DTA");
  EXPECT_EQ(RunProgramFromMenu("6D<Down>D<PgDn>D<Esc>0"), 0);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time("GROCERS.DTA"), old);
}

TEST_F(DeleteDataItemsTest, MissingDatabaseGivesAnEmptyFormThatWritesNothing) {
  // Enter leaves the error screen about the missing file. D has no line to mark, and F1 must not
  // create a database, not even an empty one.
  EXPECT_EQ(RunProgramFromMenu("6<Enter><@form>D<F1>0"), 0);
  EXPECT_EQ(WindowRowsAt("form"), std::vector<std::string>(20));
  EXPECT_FALSE(testing::FileExists("GROCERS.DTA"));
}

}  // namespace
}  // namespace grocer
