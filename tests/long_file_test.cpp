// A database with more lines than the item table holds: the options that would rewrite
// it refuse before their forms, so that nothing typed is thrown away at the end, and the
// advice given works for that file.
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
using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

class LongFileTest : public testing::HeadlessFixture {};

const char* const LongDatabaseWarning = R"(









                   <<ERROR>> File GROCERS.DTA has more than 180 lines

                   Only its first 180 lines are used; it will not be rewritten











                        Hit ENTER to continue...)";

TEST_F(LongFileTest, ChangingAndDeletingRefuseALongDatabaseBeforeTheirForms) {
  const std::string bytes = DataFileBytes(testing::NumberedItems(MaxItems + 1));
  for (const char* option : {"5", "6"}) {
    SCOPED_TRACE(option);
    platform_ = HeadlessPlatform();
    WriteFile("GROCERS.DTA", bytes);
    const auto old = testing::MakeFileOld("GROCERS.DTA");
    // The warning, the refusal, then the menu again: no form in between.
    EXPECT_EQ(
        RunProgramFromMenu(std::string(option) + "<@warning><Enter><@refusal><Enter><@menu>0"), 0);
    EXPECT_TRUE(ScreenMatches(ScreenAt("warning"), Rows(LongDatabaseWarning)));
    EXPECT_TRUE(ScreenMatches(ScreenAt("refusal"), Rows(R"(









                   <<ERROR>> File GROCERS.DTA was not changed

                   It has more than 180 lines, more than can be kept











                        Hit ENTER to continue...)")));
    EXPECT_TRUE(ScreenMatches(ScreenAt("menu"), testing::MainMenuScreen()));
    EXPECT_EQ(ReadFile("GROCERS.DTA"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time("GROCERS.DTA"), old);
  }
}

// Option 6 cannot make room in a file it refuses to rewrite: the advice is the editor.
TEST_F(LongFileTest, AddingToALongDatabaseAdvisesWhatWorksForIt) {
  const std::string bytes = DataFileBytes(testing::NumberedItems(MaxItems + 1));
  WriteFile("GROCERS.DTA", bytes);
  // The warning of the load and of the listing's load, the nine listing pages, then "y"
  // at the question.
  EXPECT_EQ(RunProgramFromMenu("7<Enter><Enter>" + testing::RepeatKeys("<Enter>", 9) +
                               "y<@full><Enter><@again>n0"),
            0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("full"), Rows(R"(









                   <<ERROR>> GROCERS.DTA is full: it has more than 180 items

                   Remove some with a text editor to make room for new ones











                        Hit ENTER to continue...)")));
  EXPECT_EQ(AreaAt("again", Rect{.left = 3, .top = 2, .right = 77, .bottom = 21})[12],
            "    Do You Want To Add A Data Item ?  (Y/N)");
  EXPECT_EQ(ReadFile("GROCERS.DTA"), bytes);
}

}  // namespace
}  // namespace grocer
