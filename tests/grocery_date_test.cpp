#include <gtest/gtest.h>

#include <filesystem>

#include "grocery_date.h"
#include "scenario.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

class GroceryDateTest : public testing::HeadlessFixture {
 protected:
  // Row 10 of the screen at key read n.
  std::string PromptRowAt(std::size_t n) const { return ScreenAtKey(n).at(9); }
  static std::string PromptRow(std::string_view dateAndRest) {
    return "         Enter New Grocery Date  ex.(10-14-87)  :  (" + std::string(dateAndRest);
  }
};

TEST_F(GroceryDateTest, TodayDateIsMonthDayYearWithTwoDigitsEach) {
  struct Case {
    Date date;
    const char* text;
  };
  for (const Case& c : {Case{{2024, 3, 5}, "03-05-24"}, Case{{1999, 12, 31}, "12-31-99"},
                        Case{{1987, 10, 14}, "10-14-87"}, Case{{2005, 1, 9}, "01-09-05"}}) {
    Platform().SetToday(c.date);
    EXPECT_EQ(GetTodayDate(), c.text);
  }
}

TEST_F(GroceryDateTest, StartUpInAnEmptyDirectoryCreatesTodaysListAndOffersIt) {
  EXPECT_EQ(RunProgramFromMenu("0"), 0);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), "");
  EXPECT_TRUE(ScreenMatches(ScreenAtKey(0), Rows(R"(









         Use arrow keys to view or select previous grocery dates



                                  ┌──────────┐
                                  │ 10-14-87 │
                                  └──────────┘)")));
  EXPECT_TRUE(ScreenMatches(ScreenAtKey(1), Rows(R"(







         Hit <ENTER> To Accept Selected Date Or

         Enter New Grocery Date  ex.(10-14-87)  :  (10-14-87)



                                  ┌──────────┐
                                  │ 10-14-87 │
                                  └──────────┘)")));
  EXPECT_EQ(Program.ListFileName, "10-14-87.DAT");
}

TEST_F(GroceryDateTest, TodaysListIsCreatedAtEveryCallAndAnExistingOneKept) {
  Program.TodayDate = "10-14-87";
  SetKeys("<Enter><Enter>");
  SelectGroceryDate();
  EXPECT_EQ(ReadFile("10-14-87.DAT"), "");
  std::filesystem::remove("10-14-87.DAT");
  SetKeys("<Esc>12<Enter>");
  SelectGroceryDate();
  EXPECT_EQ(Program.ListFileName, "12.DAT");
  EXPECT_TRUE(testing::FileExists("10-14-87.DAT"));
  const std::string saved = "a saved list is never emptied\r\n";
  WriteFile("10-14-87.DAT", saved);
  SetKeys("<Enter><Enter>");
  SelectGroceryDate();
  EXPECT_EQ(ReadFile("10-14-87.DAT"), saved);
  EXPECT_TRUE(ScreenRows().empty()) << "the screen is left clear";
}

TEST_F(GroceryDateTest, PickedOrTypedDates) {
  struct Case {
    const char* keys;
    const char* listFileName;
  };
  for (const Case& c : {
           Case{"<Enter><Enter>", "10-01-87.DAT"}, Case{"<Down><Enter><Enter>", "10-14-87.DAT"},
           Case{"<Down><Down><Enter><Enter>", "A.DAT.DAT"},  // dot and extension kept
           Case{"<Enter>11-02-87", "11-02-87.DAT"},          // the eighth character ends it
           Case{"<Enter>11<Enter>", "11.DAT"},
           Case{"<Enter>1<BS><Enter>", ".DAT"},  // typing dropped the picked date
           Case{"<Enter><BS><Enter>", "10-01-87.DAT"}, Case{"<Esc><Enter>", ".DAT"},
           Case{"<Enter>a ./<Left><Up><F1>1<Enter>", "1.DAT"},
           Case{"<Enter>1<Alt-B><Enter>", "10.DAT"},  // Alt+B's scan code reads as "0"
       }) {
    testing::ScratchDirectory dir;
    ResetTables();
    platform_ = HeadlessPlatform();
    WriteFile("10-01-87.DAT", "");
    WriteFile("A.DAT", "");
    EXPECT_EQ(RunProgramWithKeys(std::string(c.keys) + "0"), 0) << c.keys;
    EXPECT_EQ(Program.ListFileName, c.listFileName) << c.keys;
    EXPECT_EQ(Platform().KeysLeft(), 0u) << c.keys;
  }
}

TEST_F(GroceryDateTest, TypingShowsTheCharactersAndBackspaceThePlaceholders) {
  EXPECT_EQ(RunProgramWithKeys("<Enter>1234567<BS><BS><BS><BS><BS><BS><BS><BS><Enter>0"), 0);
  EXPECT_EQ(PromptRowAt(8), PromptRow("12345677)"));  // the picked date's last digit stays
  EXPECT_EQ(PromptRowAt(9), PromptRow("123456X7)"));
  EXPECT_EQ(PromptRowAt(10), PromptRow("12345-X7)"));
  EXPECT_EQ(PromptRowAt(11), PromptRow("1234X-X7)"));
  EXPECT_EQ(PromptRowAt(12), PromptRow("123XX-X7)"));
  EXPECT_EQ(PromptRowAt(13), PromptRow("12-XX-X7)"));
  EXPECT_EQ(PromptRowAt(14), PromptRow("1X-XX-X7)"));
  EXPECT_EQ(PromptRowAt(15), PromptRow("XX-XX-X7)"));
  EXPECT_EQ(PromptRowAt(16), PromptRow("XX-XX-X7)")) << "Backspace at column 53";
  EXPECT_EQ(Program.ListFileName, ".DAT");
  EXPECT_EQ(Platform().GridsAtKeys()[15][9][52].attr, 15);
}

TEST_F(GroceryDateTest, EscInThePickerShowsEmptyParentheses) {
  EXPECT_EQ(RunProgramWithKeys("<Esc><Enter>0"), 0);
  EXPECT_EQ(PromptRowAt(1), PromptRow(")"));
}

TEST_F(GroceryDateTest, OptionNineChangesTheCurrentList) {
  WriteFile("10-01-87.DAT", "");
  EXPECT_EQ(RunProgramFromMenu("9<Enter>11-02-870"), 0);
  // The menu's key, then the date screen offers the saved lists again.
  const auto dateScreen = ScreenAtKey(AcceptDateKeyCount + 1);
  EXPECT_EQ(dateScreen[9], "         Use arrow keys to view or select previous grocery dates");
  EXPECT_EQ(dateScreen[14], "                                  │ 10-01-87 │");
  EXPECT_EQ(dateScreen[15], "                                  │ 10-14-87 │");
  EXPECT_EQ(Program.ListFileName, "11-02-87.DAT");
}

}  // namespace
}  // namespace grocer
