/*
 * Scripted keys drive PagedItemForm, and the tests check page starts, field texts and the screen
 * left behind. Run supplies a callback that defines one number field per item and records the item
 * placed on row 1. The constructor's window is 20 rows high, which sets the page length.
 */
#include <gtest/gtest.h>

#include <array>

#include "crt.h"
#include "fields.h"
#include "paged_item_form.h"
#include "scenario.h"

namespace grocer {
namespace {

class PagedItemFormTest : public testing::HeadlessFixture {
 protected:
  PagedItemFormTest() {
    Window(Rect{.left = 13, .top = 3, .right = 65, .bottom = 22});
    SetFieldColors(14, 15, ' ', EscapeMode::EndsForm);
  }

  // Runs the form over count items with one field per row; returns Quit.
  bool Run(int count, std::string_view keys) {
    SetKeys(keys);
    return PagedItemForm(count, [this](int item, int row) {
      if (row == 1) pageStarts_.push_back(item);
      GotoXY(Position{.col = 10, .row = row});
      Write(std::to_string(item));
      DefineField({.col = 5, .row = row}, 2, FieldMode::TrimmedOnLeaving,
                  texts_[static_cast<std::size_t>(item)], FieldType::Number);
    });
  }

  std::vector<int> pageStarts_;
  // Items count from 1 and index this directly, so 180 items need 181 slots.
  std::array<std::string, 181> texts_{};
};

TEST_F(PagedItemFormTest, PageArithmetic) {
  struct Case {
    int count;
    const char* keys;
    std::vector<int> pages;
  };
  // PgUp counts back from the last item shown, not from the page's first: with 41 to 45 on screen
  // it goes to 45 - 40 + 1 = 6, and the next PgDn to 26.
  for (const Case& c : {
           Case{45, "<PgDn><PgDn><PgDn><PgUp><PgDn><PgDn><F1>", {1, 21, 41, 41, 6, 26, 26}},
           Case{45, "<PgUp><F1>", {1, 1}},
           Case{20, "<PgDn><PgUp><F1>", {1, 1, 1}},
           Case{5, "<PgDn><F1>", {1, 1}},
           Case{180,
                "<PgUp><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgDn><PgUp><F1>",
                {1, 1, 21, 41, 61, 81, 101, 121, 141, 161, 161, 141}},
       }) {
    pageStarts_.clear();
    EXPECT_FALSE(Run(c.count, c.keys)) << c.keys;
    EXPECT_EQ(pageStarts_, c.pages) << c.count << " items, " << c.keys;
  }
}

TEST_F(PagedItemFormTest, TextsSurvivePageChangesAndEachPageStartsAtItsFirstField) {
  // 2 on item 1, Down Down 3 on item 3, next page 4 on item 21, back, then item 1 again.
  EXPECT_FALSE(Run(45, "2<Down><Down>3<PgDn>4<PgUp>9<F1>"));
  EXPECT_EQ(texts_[1], "9");
  EXPECT_EQ(texts_[3], "3");
  EXPECT_EQ(texts_[21], "4");
  EXPECT_EQ(texts_[2], "");
}

TEST_F(PagedItemFormTest, EscQuitsAndTheWindowIsCleared) {
  EXPECT_TRUE(Run(45, "<PgDn>5<Esc>"));
  EXPECT_EQ(texts_[21], "5");
  EXPECT_EQ(testing::TrimmedRows(ScreenRowsText(Screen())), std::vector<std::string>{});
}

TEST_F(PagedItemFormTest, EmptyFormWaitsForDoneOrQuitAndNeverFinishes) {
  // Without items F1 gives true as well, the Quit result, though it gives false once there are
  // fields.
  EXPECT_TRUE(Run(0, "x<PgDn><F1>"));
  EXPECT_TRUE(pageStarts_.empty());
  EXPECT_TRUE(Run(0, "<Esc>"));
}

TEST_F(PagedItemFormTest, RowsOfAPageOnTheScreen) {
  Run(25, "<PgDn><@second page><F1>");
  const auto secondPage = ScreenAt("second page");
  // Window column 1 is index 12 of a screen row and column 10 is nine further; window row 1 is
  // index 2.
  EXPECT_EQ(secondPage[2].substr(12 + 9, 2), "21");
  EXPECT_EQ(secondPage[6].substr(12 + 9, 2), "25");
  EXPECT_EQ(secondPage[7].size(), 0u) << "rows after the last item stay empty";
}

}  // namespace
}  // namespace grocer
