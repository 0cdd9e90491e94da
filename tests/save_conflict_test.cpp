// A save expects the file as its last load found it: what another copy of the program
// saved meanwhile is never undone, and the user is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_file.h"
#include "error_screen.h"
#include "list_file.h"
#include "scenario.h"
#include "tables.h"
#include "textfile.h"

namespace grocer {
namespace {

using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

const std::string MilkLine = "Dairy               Milk, 1 gal          2.4900000000E+00\r\n";
const std::string BreadLine = "Bakery              Whole Wheat Bread    1.2900000000E+00\r\n";

class SaveConflictTest : public testing::HeadlessFixture {
 protected:
  SaveConflictTest() { Program.ListFileName = "10-14-87.DAT"; }

  static LoadOutcome LoadList() { return LoadListFile(Program.ListFileName).Outcome; }
};

TEST_F(SaveConflictTest, ADatabaseChangedSinceItWasLoadedIsNotSavedOver) {
  WriteFile("GROCERS.DTA", BreadLine);
  ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  WriteFile("GROCERS.DTA", BreadLine + MilkLine);  // another copy saves
  EXPECT_EQ(SaveDataFile(), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), BreadLine + MilkLine);
  EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"GROCERS.DTA"});

  ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  EXPECT_EQ(SaveDataFile([](int i) { return i == 1; }), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), MilkLine);
  EXPECT_EQ(SaveDataFile(), SaveOutcome::Saved) << "its own save is the version it expects";
}

TEST_F(SaveConflictTest, AMissingFileThatAppearedMeanwhileIsNotSavedOver) {
  ASSERT_EQ(LoadDataFile(), LoadOutcome::NotFound);
  WriteFile("GROCERS.DTA", BreadLine);
  EXPECT_EQ(SaveDataFile(), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), BreadLine);
}

TEST_F(SaveConflictTest, AListChangedSinceItWasLoadedIsNotSavedOver) {
  const std::vector<ListLineRecord> lines = {{PadName("Dairy"), PadName("Eggs"), 2.0, 1.0}};
  WriteFile("10-14-87.DAT", "");
  ASSERT_EQ(LoadList(), LoadOutcome::Loaded);
  const std::string saved = ListLine({PadName("Bakery"), PadName("Bread"), 1.0, 3.0});
  WriteFile("10-14-87.DAT", saved);
  EXPECT_EQ(SaveListFile(lines), SaveOutcome::ChangedElsewhere);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), saved);
  ASSERT_EQ(LoadList(), LoadOutcome::Loaded);
  EXPECT_EQ(SaveListFile(lines), SaveOutcome::Saved);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), ListLine(lines[0]));
}

TEST_F(SaveConflictTest, TheUserIsToldAndNothingElseChanges) {
  struct Case {
    SaveOutcome outcome;
    std::string screen;
  };
  const Case cases[] = {
      {SaveOutcome::ChangedElsewhere, R"(









                   <<ERROR>> File GROCERS.DTA was changed meanwhile

                   Someone else saved it since you began: yours were not saved

                   Choose the option again to work on the file as it is now









                        Hit ENTER to continue...)"},
      {SaveOutcome::Busy, R"(









                   <<ERROR>> File 10-14-87.DAT is being saved elsewhere

                   Another copy of the program keeps it busy: nothing was saved

                   Choose the option again in a moment









                        Hit ENTER to continue...)"},
  };
  for (const Case& c : cases) {
    SetKeys("x");
    Screen().Reset();
    Screen().Write("left over");
    ReportSaveOutcome(c.outcome, c.outcome == SaveOutcome::Busy ? "10-14-87.DAT" : "GROCERS.DTA");
    EXPECT_EQ(Platform().KeysLeft(), 0u);
    EXPECT_TRUE(ScreenMatches(ScreenRows(), Rows(c.screen)));
    EXPECT_EQ(Screen().At(22, 10).attr, 0x8B);  // blinking light cyan ERROR
  }
  const std::size_t keyReads = Platform().GridsAtKeys().size();
  ReportSaveOutcome(SaveOutcome::Saved, "GROCERS.DTA");
  EXPECT_EQ(Platform().GridsAtKeys().size(), keyReads)
      << "a save that went through waits for nothing";
}

}  // namespace
}  // namespace grocer
