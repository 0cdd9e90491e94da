// Options 2, 3 and 4 on a date whose list was never saved: the error screen, then
// straight back to the menu, nothing written or printed.
#include <gtest/gtest.h>

#include "scenario.h"
#include "screens.h"
#include "tables.h"

namespace grocer {
namespace {

using testing::MainMenuScreen;
using testing::Rows;
using testing::ScreenMatches;

const std::string Database = testing::DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29}});

struct MissingListCase {
  const char* name;
  // From the main menu to the list's error screen.
  const char* keys;
  bool withDatabase;
};

void PrintTo(const MissingListCase& c, std::ostream* out) {
  *out << c.name;
}

class MissingListTest : public testing::HeadlessFixture,
                        public ::testing::WithParamInterface<MissingListCase> {};

TEST_P(MissingListTest, ShowsItsErrorAndReturnsToTheMenu) {
  const MissingListCase& c = GetParam();
  if (c.withDatabase) testing::WriteFile("GROCERS.DTA", Database);
  // A typed date whose list was never saved.
  EXPECT_EQ(RunProgramWithKeys(std::string("<Enter>01-01-88") + c.keys + "<@error><Enter><@back>0"),
            0);
  EXPECT_EQ(Program.ListFileName, "01-01-88.DAT");
  EXPECT_TRUE(ScreenMatches(ScreenAt("error"), Rows(R"(









                   <<ERROR>> File 01-01-88.DAT Does Not Exist

                   Use Option 9 to Enter a New Grocery Date

                   Or use Option 1 to Create a Grocery List









                        Hit ENTER to continue...)")));
  EXPECT_EQ(GridAt("error")[9][21].attr, 0x8B) << "blinking ERROR";
  EXPECT_TRUE(ScreenMatches(ScreenAt("back"), MainMenuScreen())) << "straight back to the menu";
  EXPECT_EQ(Platform().KeysLeft(), 0u);
  EXPECT_EQ(Platform().Printed(), "");
  // Only today's list, made empty at start-up, and the database where there was one.
  EXPECT_EQ(testing::ReadFile("10-14-87.DAT"), "");
  if (c.withDatabase) {
    EXPECT_EQ(testing::DirectoryNames(), (std::vector<std::string>{"10-14-87.DAT", "GROCERS.DTA"}));
    EXPECT_EQ(testing::ReadFile("GROCERS.DTA"), Database);
  } else {
    EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"10-14-87.DAT"});
  }
}

INSTANTIATE_TEST_SUITE_P(Options, MissingListTest,
                         ::testing::Values(MissingListCase{"DeleteItems", "2", false},
                                           MissingListCase{"AddItems", "3", true},
                                           MissingListCase{"OutputToScreen", "4S", false},
                                           MissingListCase{"OutputToPrinter", "4P", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace grocer
