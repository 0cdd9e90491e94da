// Every save keeps the version it replaces as NAME.BAK beside the file, one generation:
// each option that saves, the way back by copying it over the file, the date box that
// never offers one, and a backup's name that something else has (told once a run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "list_scenario.h"
#include "save_hooks.h"
#include "scenario.h"

namespace grocer {
namespace {

namespace fs = std::filesystem;
using testing::DataFileBytes;
using testing::Item;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::Rows;
using testing::ScreenMatches;
using testing::WriteFile;

const std::vector<Item> Database = {{"Bakery", "Bagels", 1.99},
                                    {"Bakery", "Whole Wheat Bread", 1.29},
                                    {"Dairy", "Milk, 1 gal", 2.49}};
const std::string List =
    ListFileBytes({{"Bakery", "Bagels", 1.99, 2}, {"Dairy", "Milk, 1 gal", 2.49, 1}});

struct OptionCase {
  const char* what;
  const char* file;  // the file the option saves
  const char* backup;
  const char* keys;  // from the menu, back to the menu
};

// Each option's save after a slip of the fingers: a price typed into a food group, a
// line marked by mistake, a quantity typed over.
const OptionCase OptionsThatSave[] = {
    {"1, a new list", "10-14-87.DAT", "10-14-87.BAK", "13<F1>"},
    {"2, a line deleted", "10-14-87.DAT", "10-14-87.BAK", "2D<F1>"},
    {"3, a quantity typed", "10-14-87.DAT", "10-14-87.BAK", "3<Enter><Down>5<F1>"},
    {"5, a price typed into the group", "GROCERS.DTA", "GROCERS.BAK", "53.19<F1>"},
    {"6, an item deleted", "GROCERS.DTA", "GROCERS.BAK", "6D<F1>"},
    {"7, an item added", "GROCERS.DTA", "GROCERS.BAK", "7<Enter>yFish<Enter>Cod<Enter>5<F1>n"},
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class BackupTest : public testing::HeadlessFixture {
 protected:
  void WriteFiles() {
    for (const char* backup : {"GROCERS.BAK", "10-14-87.BAK"})
      fs::remove(backup);
    WriteFile("GROCERS.DTA", DataFileBytes(Database));
    WriteFile("10-14-87.DAT", List);
  }
  // A run of the program from its first menu: the keys, then "0".
  int RunFromMenu(const std::string& keys) {
    platform_ = HeadlessPlatform();
    return RunProgramFromMenu(keys + "0");
  }
};

TEST_F(BackupTest, EachOptionThatSavesKeepsTheReplacedBytesBesideTheFile) {
  for (const OptionCase& c : OptionsThatSave) {
    SCOPED_TRACE(c.what);
    WriteFiles();
    const std::string before = ReadFile(c.file);
    ASSERT_EQ(RunFromMenu(c.keys), 0);
    const std::string first = ReadFile(c.file);
    ASSERT_NE(first, before) << "the option saved";
    EXPECT_EQ(ReadFile(c.backup), before);
    EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.DAT", "GROCERS.DTA", c.backup}));
    // One generation: the next save keeps the version it replaces, the first one's.
    ASSERT_EQ(RunFromMenu(c.keys), 0);
    EXPECT_EQ(ReadFile(c.backup), first);
    EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.DAT", "GROCERS.DTA", c.backup}));
  }
}

// The way back, as README and the manual page give it: the backup copied over the file.
TEST_F(BackupTest, CopyingTheBackupOverTheFileGivesTheEarlierFileByteForByte) {
  for (const OptionCase& c : OptionsThatSave) {
    SCOPED_TRACE(c.what);
    WriteFiles();
    const std::string before = ReadFile(c.file);
    ASSERT_EQ(RunFromMenu(c.keys), 0);
    WriteFile(c.file, ReadFile(c.backup));  // as cp and copy do
    EXPECT_EQ(ReadFile(c.file), before);
    // The program takes it back as its own: the option saves over it as before.
    ASSERT_EQ(RunFromMenu(c.keys), 0);
    EXPECT_EQ(ReadFile(c.backup), before);
  }
}

TEST_F(BackupTest, AFileSavedForTheFirstTimeHasNone) {
  // Option 7 without a database makes one; option 9's new date starts an empty list,
  // which option 1 then saves over (its backup is that empty list).
  ASSERT_EQ(RunFromMenu("7<Enter><Enter><Enter>yDairy<Enter>Milk<Enter>2.49<F1>n"), 0);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), DataFileBytes({{"Dairy", "Milk", 2.49}}));
  EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.DAT", "GROCERS.DTA"}));
  ASSERT_EQ(RunFromMenu("13<F1>"), 0);
  EXPECT_EQ(ReadFile("10-14-87.BAK"), "");
  EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.BAK", "10-14-87.DAT", "GROCERS.DTA"}));
}

TEST_F(BackupTest, TheDateBoxNeverOffersABackup) {
  WriteFiles();
  WriteFile("10-15-87.BAK", List);
  WriteFile("10-16-87.bak", List);
  EXPECT_EQ(RunProgramWithKeys("<@picker><Enter><Enter>0"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("picker"), Rows(R"(









         Use arrow keys to view or select previous grocery dates



                                  ┌──────────┐
                                  │ 10-14-87 │
                                  └──────────┘)")));
}

// Something that is not a file has the backup's name (here a folder, which both sides
// can make): it is left as it is, the file is saved, and the user is told once a run.
TEST_F(BackupTest, ABackupsNameTakenByAFolderIsToldOnceAndTheSaveGoesOn) {
  WriteFiles();
  fs::create_directory("GROCERS.BAK");
  WriteFile("GROCERS.BAK/NOTES.TXT", "kept");
  EXPECT_EQ(RunFromMenu("53.19<F1><@notice><Enter>6D<F1>"), 0);
  const std::vector<std::string> notice = ScreenAt("notice");
  EXPECT_TRUE(ScreenMatches(notice, Rows(R"(









                   <<ERROR>> GROCERS.DTA was saved without a backup

                   A folder or the like has the backup's name; left alone

                   The backup's name is GROCERS.BAK









                        Hit ENTER to continue...)")));
  // "3.19ry" sorted first, then deleted by option 6.
  EXPECT_EQ(ReadFile("GROCERS.DTA"),
            DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29}, {"Dairy", "Milk, 1 gal", 2.49}}));
  EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.DAT", "GROCERS.BAK", "GROCERS.DTA"}));
  EXPECT_EQ(fs::directory_entry("GROCERS.BAK").is_directory(), true);
  EXPECT_EQ(ReadFile("GROCERS.BAK/NOTES.TXT"), "kept");
  // Told again in the next run, once; the list's own backup is made as ever.
  ResetSaveHooks();  // what a new run of the program starts with
  EXPECT_EQ(RunFromMenu("53.19<F1><@again><Enter>13<F1>"), 0);
  EXPECT_TRUE(ScreenMatches(ScreenAt("again"), notice));
  EXPECT_EQ(ReadFile("10-14-87.BAK"), List);
}

// A backup that cannot be written (a full disk, say) leaves none: the one there was is of
// an older version than the file replaced. The save goes on, and says so.
TEST_F(BackupTest, ABackupThatCannotBeWrittenLeavesNoneAndTheSaveGoesOn) {
  WriteFiles();
  WriteFile("GROCERS.BAK", "an older version\r\n");
  SetSaveFaultHook(
      [](SaveStep step, const std::string&) { return step == SaveStep::Backup ? ENOSPC : 0; });
  EXPECT_EQ(RunFromMenu("6D<F1><@notice><Enter>"), 0);
  SetSaveFaultHook({});
  EXPECT_TRUE(ScreenMatches(ScreenAt("notice"), Rows(R"(









                   <<ERROR>> GROCERS.DTA was saved without a backup

                   The backup could not be written beside the file

                   The backup's name is GROCERS.BAK









                        Hit ENTER to continue...)")));
  EXPECT_EQ(ReadFile("GROCERS.DTA"),
            DataFileBytes({{"Bakery", "Whole Wheat Bread", 1.29}, {"Dairy", "Milk, 1 gal", 2.49}}));
  EXPECT_EQ(testing::DirectoryNames(), Sorted({"10-14-87.DAT", "GROCERS.DTA"}));
}

}  // namespace
}  // namespace grocer
