/*
 * Runs the whole program on scripted keys and checks what the main menu shows and leaves behind.
 * RunProgramFromMenu plays the keys, and a mark such as <@menu> in them names a moment whose
 * screen ScreenAt and GridAt give back after the run. Wrong keys are counted by the delays the
 * platform recorded, and a "0" read at the menu ends the run with result 0.
 */
#include <gtest/gtest.h>

#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::MainMenuScreen;
using testing::ScreenMatches;

class MainMenuTest : public testing::HeadlessFixture {};

TEST_F(MainMenuTest, MenuScreenCellForCellThenZeroEnds) {
  EXPECT_EQ(RunProgramFromMenu("<@menu>0"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("menu"), MainMenuScreen()));
  const CellGrid& menu = GridAt("menu");
  for (auto [col, row] : {std::pair{7, 1}, {35, 1}, {14, 3}, {64, 21}, {72, 24}, {17, 25}})
    EXPECT_EQ(menu[row - 1][col - 1].attr, 0x0F) << col << "," << row;
  EXPECT_TRUE(ScreenRows().empty()) << "the screen is left clear";
  EXPECT_EQ(Program.ListFileName, "10-14-87.DAT");
}

TEST_F(MainMenuTest, WrongKeysShowTheMessageForTwoSeconds) {
  EXPECT_EQ(RunProgramFromMenu("x<@after-x> <Enter><@after-enter>0"), 0);
  EXPECT_EQ(Platform().Delays(), (std::vector<int>{2000, 2000, 2000}));
  const auto atMessage = testing::TrimmedRows(ScreenRowsText(Platform().GridsAtDelays()[0]));
  EXPECT_EQ(atMessage[24], std::string(21, ' ') + "Wrong Key Pressed - Try Again !!");
  EXPECT_TRUE(ScreenMatches(ScreenAt("after-x"), MainMenuScreen()));
  EXPECT_TRUE(ScreenMatches(ScreenAt("after-enter"), MainMenuScreen()));
}

TEST_F(MainMenuTest, ExtendedKeyIsEscThenItsScanCode) {
  // F1 is Esc and ";": two wrong keys. Alt+B's scan code 48 reads as "0" and ends.
  EXPECT_EQ(RunProgramFromMenu("<F1><Alt-B>"), 0);
  // Three wrong keys come before the end: F1's Esc, its ";" and then the Esc of Alt+B.
  EXPECT_EQ(Platform().Delays(), (std::vector<int>{2000, 2000, 2000}));
  EXPECT_EQ(Platform().KeysLeft(), 0u);
}

TEST_F(MainMenuTest, ZeroAtTheFirstMenuWritesOnlyTodaysList) {
  EXPECT_EQ(RunProgramFromMenu("0"), 0);
  EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"10-14-87.DAT"}));
  EXPECT_EQ(testing::ReadFile("10-14-87.DAT"), "");
}

}  // namespace
}  // namespace grocer
