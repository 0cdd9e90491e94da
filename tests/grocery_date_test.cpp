/*
 * Feeds scripted keys to the program, or straight to its date screen, and checks the list file
 * name and the screens that result. In a script, <@name> saves the screen under that name for
 * ScreenAt, and plain characters are typed as they stand. Choosing a date takes two stages: the
 * picker of saved lists, then a prompt holding the picked date, which can be accepted or typed
 * over. The chosen file name is read from the global Program, so the keys must have run first.
 */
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
  // Row 10 of the screen at the step.
  std::string PromptRowAt(std::string_view step) const { return ScreenAt(step).at(9); }
  static std::string PromptRow(std::string_view dateAndRest) {
    // The text up to the opening parenthesis fills 52 columns, so the date begins at column 53,
    // index 52 of the row.
    return "         Enter New Grocery Date  ex.(10-14-87)  :  (" + std::string(dateAndRest);
  }
};

TEST_F(GroceryDateTest, TodayDateIsMonthDayYearWithTwoDigitsEach) {
  struct Case {
    Date date;
    const char* text;
  };
  // The year keeps its last two digits, a leading zero included: 2005 gives "05".
  for (const Case& c : {Case{{2024, 3, 5}, "03-05-24"}, Case{{1999, 12, 31}, "12-31-99"},
                        Case{{1987, 10, 14}, "10-14-87"}, Case{{2005, 1, 9}, "01-09-05"}}) {
    Platform().SetToday(c.date);
    EXPECT_EQ(GetTodayDate(), c.text);
  }
}

TEST_F(GroceryDateTest, StartUpInAnEmptyDirectoryCreatesTodaysListAndOffersIt) {
  // The first Enter takes the picker's one entry, the second accepts it at the prompt, and 0
  // leaves the menu.
  EXPECT_EQ(RunProgramWithKeys("<@picker><Enter><@date><Enter>0"), 0);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), "");
  EXPECT_TRUE(ScreenMatches(ScreenAt("picker"), Rows(R"(









         Use arrow keys to view or select previous grocery dates



                                  ┌──────────┐
                                  │ 10-14-87 │
                                  └──────────┘)")));
  EXPECT_TRUE(ScreenMatches(ScreenAt("date"), Rows(R"(







         Hit <ENTER> To Accept Selected Date Or

         Enter New Grocery Date  ex.(10-14-87)  :  (10-14-87)



                                  ┌──────────┐
                                  │ 10-14-87 │
                                  └──────────┘)")));
  EXPECT_EQ(Program.ListFileName, "10-14-87.DAT");
}

TEST_F(GroceryDateTest, TodaysListIsCreatedAtEveryCallAndAnExistingOneKept) {
  // SelectGroceryDate runs here without the program's start-up, so the test sets today's date
  // itself.
  Program.TodayDate = "10-14-87";
  SetKeys("<Enter><Enter>");
  SelectGroceryDate();
  EXPECT_EQ(ReadFile("10-14-87.DAT"), "");
  std::filesystem::remove("10-14-87.DAT");
  // Esc leaves the picker without a date and 12 is typed instead: today's list must come back even
  // though another one is chosen.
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
           // The picker offers 10-01-87, 10-14-87 (today's, made by the program) and A.DAT, so two
           // Downs reach the last. Backspace leaves a picked date alone until something has been
           // typed. Letters, blanks, dots, slashes and arrows add nothing at the prompt: "a ./"
           // and then 1 gives 1.DAT.
           Case{"<Enter><Enter>", "10-01-87.DAT"}, Case{"<Down><Enter><Enter>", "10-14-87.DAT"},
           Case{"<Down><Down><Enter><Enter>", "A.DAT.DAT"},  // dot and extension kept
           Case{"<Enter>11-02-87", "11-02-87.DAT"},          // the eighth character ends it
           Case{"<Enter>11<Enter>", "11.DAT"},
           Case{"<Enter>1<BS><Enter>", ".DAT"},  // typing dropped the picked date
           Case{"<Enter><BS><Enter>", "10-01-87.DAT"}, Case{"<Esc><Enter>", ".DAT"},
           Case{"<Enter>a ./<Left><Up><F1>1<Enter>", "1.DAT"},
           Case{"<Enter>1<Alt-B><Enter>", "10.DAT"},  // Alt+B's scan code reads as "0"
       }) {
    // A directory for each case keeps the files of one case out of the next one's picker.
    testing::ScratchDirectory dir;
    platform_ = HeadlessPlatform();
    WriteFile("10-01-87.DAT", "");
    WriteFile("A.DAT", "");
    EXPECT_EQ(RunProgramWithKeys(std::string(c.keys) + "0"), 0) << c.keys;
    EXPECT_EQ(Program.ListFileName, c.listFileName) << c.keys;
    // For "11-02-87" this shows that no Enter is awaited: the final 0 still reaches the menu.
    EXPECT_EQ(Platform().KeysLeft(), 0u) << c.keys;
  }
}

TEST_F(GroceryDateTest, TypingShowsTheCharactersAndBackspaceThePlaceholders) {
  // The prompt after seven digits and after each of eight Backspaces.
  const std::vector<std::string> prompts = {
      "12345677)",  // the picked date's last digit stays
      "123456X7)", "12345-X7)", "1234X-X7)", "123XX-X7)", "12-XX-X7)", "1X-XX-X7)", "XX-XX-X7)",
      "XX-XX-X7)",  // Backspace at column 53
  };
  // Names the steps both in the script and in the lookups below, so the two cannot drift apart.
  auto backspaces = [](std::size_t n) { return std::to_string(n) + " BS"; };
  std::string keys = "<Enter>1234567<@" + backspaces(0) + ">";
  for (std::size_t n = 1; n < prompts.size(); ++n)
    keys += "<BS><@" + backspaces(n) + ">";
  EXPECT_EQ(RunProgramWithKeys(keys + "<Enter>0"), 0);
  for (std::size_t n = 0; n < prompts.size(); ++n)
    EXPECT_EQ(PromptRowAt(backspaces(n)), PromptRow(prompts[n])) << backspaces(n);
  EXPECT_EQ(Program.ListFileName, ".DAT");
  // After seven Backspaces this cell, row 10 and column 53, holds the first X of the placeholders.
  EXPECT_EQ(GridAt(backspaces(7))[9][52].attr, 15);
}

TEST_F(GroceryDateTest, EscInThePickerShowsEmptyParentheses) {
  EXPECT_EQ(RunProgramWithKeys("<Esc><@date><Enter>0"), 0);
  EXPECT_EQ(PromptRowAt("date"), PromptRow(")"));
}

TEST_F(GroceryDateTest, OptionNineChangesTheCurrentList) {
  // Today's list is added at start-up, so the picker shows two dates. In "11-02-870" the eighth
  // character completes the date and the 0 goes to the menu.
  WriteFile("10-01-87.DAT", "");
  // The menu's key, then the date screen offers the saved lists again.
  EXPECT_EQ(RunProgramFromMenu("9<@picker><Enter>11-02-870"), 0);
  const auto dateScreen = ScreenAt("picker");
  EXPECT_EQ(dateScreen[9], "         Use arrow keys to view or select previous grocery dates");
  EXPECT_EQ(dateScreen[14], "                                  │ 10-01-87 │");
  EXPECT_EQ(dateScreen[15], "                                  │ 10-14-87 │");
  EXPECT_EQ(Program.ListFileName, "11-02-87.DAT");
}

}  // namespace
}  // namespace grocer
