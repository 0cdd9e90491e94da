/*
 * Saves and loads grocery lists through real files and checks both the exact bytes on disk and the
 * item and quantity tables that a load fills. Most tests write a file, call the fixture's Load,
 * then compare the returned count and total with the global tables and flags. Loading and
 * reporting are separate steps: the loader returns an outcome and draws nothing, and
 * ReportListFileLoad then shows the screen and takes a key. Tests that report therefore queue
 * their keys first. The last tests cover saving no lines and a save that fails at each of five
 * steps.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "data_file.h"
#include "error_screen.h"
#include "errors.h"
#include "list_file.h"
#include "numbers.h"
#include "scenario.h"
#include "text_reader.h"

namespace grocer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Columns 1-40 of a line: group and item padded to 20 each.
const std::string BreadNames = "Bakery              Whole Wheat Bread   ";
const std::string EggsNames = "Dairy               Eggs, 1 dozen       ";
// Three fields of 17 characters follow the names: price in columns 41-57, quantity in 58-74 and
// their product in 75-91. Here 1.25 x 3 = 3.75. CR and LF end the line, so a whole line is 93
// bytes.
const std::string BreadLine =
    BreadNames + " 1.2500000000E+00 3.0000000000E+00 3.7500000000E+00\r\n";
const std::string EggsLine = EggsNames + " 2.0000000000E+00 5.0000000000E-01 1.0000000000E+00\r\n";

// Load returns only the outcome; count and total are read from load_ afterwards.
class ListFileTest : public testing::HeadlessFixture {
 protected:
  ListFileTest() { Program.ListFileName = "10-14-87.DAT"; }

  // Loads ListFileName into load_.
  LoadOutcome Load() {
    // Cleared first, so that a true value afterwards cannot be left over from an earlier load.
    Program.LoadFailed = false;
    load_ = LoadListFile(Program.ListFileName);
    return load_.Outcome;
  }

  // Keeps the result of the last load that returned; when LoadListFile throws, the assignment is
  // not reached.
  ListFileLoad load_;
};

TEST_F(ListFileTest, SavedLinesHaveTheirColumnsAndLoadBackByteForByte) {
  const std::vector<ListLineRecord> lines = {
      {PadName("Bakery"), PadName("Whole Wheat Bread"), 1.25, 3},
      {PadName("Dairy"), PadName("Eggs, 1 dozen"), 2.0, 0.5},
  };
  // The records carry no total: the save works it out, 1.25 x 3 = 3.75 and 2.00 x 0.5 = 1.00.
  SaveListFile(lines);
  const std::string bytes = ReadFile("10-14-87.DAT");
  ASSERT_EQ(bytes, BreadLine + EggsLine);
  EXPECT_EQ(bytes.substr(74, 17), " 3.7500000000E+00");  // columns 75-91

  Load();
  ASSERT_EQ(load_.Count, 2);
  // The sum of both lines: 3.75 + 1.00.
  EXPECT_DOUBLE_EQ(load_.Total, 4.75);
  EXPECT_FALSE(Program.LoadFailed);
  // The tables count from 1, so the first line of the file is record 1.
  EXPECT_EQ(Program.ItemTable[1].FoodGroup, PadName("Bakery"));
  EXPECT_EQ(Program.ItemTable[1].FoodItem, PadName("Whole Wheat Bread"));
  EXPECT_DOUBLE_EQ(Program.ItemTable[1].UnitPrice, 1.25);
  EXPECT_DOUBLE_EQ(Program.QuantityTable[1], 3.0);
  EXPECT_DOUBLE_EQ(Program.QuantityTable[2], 0.5);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "no screen, no key";

  // Rebuilds the records from the tables and saves them over the same file. Equal bytes show that
  // the padding of the names and the digits of the numbers survive a round trip.
  SaveListFile(std::vector<ListLineRecord>{LoadedListLine(1), LoadedListLine(2)});
  EXPECT_EQ(ReadFile("10-14-87.DAT"), bytes);
}

TEST_F(ListFileTest, TotalIsRecomputedNotReadFromTheFile) {
  std::string changed = BreadLine;
  // Puts 999.00 in the total's columns and leaves price and quantity alone, so a loader that
  // trusted the file would give 999.00 instead of 3.75.
  changed.replace(74, 17, " 9.9900000000E+02");
  WriteFile("10-14-87.DAT", changed);
  Load();
  ASSERT_EQ(load_.Count, 1);
  EXPECT_DOUBLE_EQ(load_.Total, 3.75);
}

// A load of one line overwrites names, price and quantity of record 1 only. Records past Count
// keep what an earlier load left there, so Count, not the contents of the table, tells where the
// list ends.
TEST_F(ListFileTest, LoadLeavesSortKeysAndLaterRecordsAlone) {
  Program.ItemTable[1] = ItemRecord{"old group", "old item", 9.0, "old key"};
  Program.ItemTable[2] = ItemRecord{"second", "record", 8.0, "second key"};
  Program.QuantityTable[2] = 4.0;
  WriteFile("10-14-87.DAT", BreadLine);
  Load();
  ASSERT_EQ(load_.Count, 1);
  EXPECT_EQ(Program.ItemTable[1].FoodGroup, PadName("Bakery"));
  EXPECT_EQ(Program.ItemTable[1].SortKey, "old key");
  EXPECT_EQ(Program.ItemTable[2].FoodGroup, "second");
  EXPECT_EQ(Program.ItemTable[2].SortKey, "second key");
  EXPECT_DOUBLE_EQ(Program.QuantityTable[2], 4.0);
}

TEST_F(ListFileTest, InterestingFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    double total;
  };
  // Cuts off CR and LF: 40 columns of names and 3 x 17 of numbers make 91.
  const std::string noLineEnd = EggsLine.substr(0, 91);
  // An empty line counts as a line and adds nothing to the total. Ctrl-Z ends the text, so the
  // eggs after it are not loaded: count 1 and total 3.75, not 2 and 4.75. A file of no bytes is a
  // valid list of no lines, unlike a missing file.
  for (const Case& c : {
           Case{"empty file", "", 0, 0.0},
           Case{"extra empty line", BreadLine + "\r\n", 2, 3.75},
           Case{"Ctrl-Z at the start of a line", BreadLine + "\x1a" + EggsLine, 1, 3.75},
           Case{"Ctrl-Z as the whole file", "\x1a", 0, 0.0},
           Case{"last line without line end", BreadLine + noLineEnd, 2, 4.75},
       }) {
    WriteFile("10-14-87.DAT", c.bytes);
    Load();
    EXPECT_EQ(load_.Count, c.count) << c.what;
    EXPECT_DOUBLE_EQ(load_.Total, c.total) << c.what;
    EXPECT_FALSE(Program.LoadFailed) << c.what;
    EXPECT_FALSE(Program.ListFile.LoadedInPart) << c.what;
  }
  EXPECT_TRUE(Platform().GridsAtKeys().empty());
  // The extra empty line is a line of empty texts and zeros.
  WriteFile("10-14-87.DAT", BreadLine + "\r\n");
  // Record 2 still holds the eggs of the last case above, and this quantity is not zero either, so
  // the blanks and zeros below must come from the load.
  Program.QuantityTable[2] = 6.0;
  Load();
  EXPECT_EQ(Program.ItemTable[2].FoodGroup, "");
  EXPECT_EQ(Program.ItemTable[2].FoodItem, "");
  EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 0.0);
  EXPECT_DOUBLE_EQ(Program.QuantityTable[2], 0.0);
}

TEST_F(ListFileTest, UnreadableNumberIsRuntimeError106) {
  // A price database line in a list: the quantity's place holds the next line's names.
  WriteFile("10-14-87.DAT", BreadLine + BreadNames + " 1.2500000000E+00\r\n" + BreadLine);
  try {
    Load();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message(), "Runtime error 106 at 10-14-87.DAT line 2.");
  }
}

TEST_F(ListFileTest, MissingFileShowsTheScreenNamingTheCurrentList) {
  Program.ItemTable[1] = ItemRecord{"kept", "kept", 1.0, "kept"};
  // The mark takes a picture of the screen when a key is asked for; the x answers it. No key left
  // over at the end shows that the x was taken, although the screen asks for ENTER.
  SetKeys("<@error>x");
  // The message names ListFileName whatever name is passed.
  const ListFileLoad load = LoadListFile("other.DAT");
  EXPECT_EQ(load.Outcome, LoadOutcome::NotFound);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "the loader draws nothing";
  ReportListFileLoad(load.Outcome, Program.ListFileName);
  EXPECT_TRUE(Program.LoadFailed);
  EXPECT_EQ(load.Count, 0);
  EXPECT_DOUBLE_EQ(load.Total, 0.0);
  // A missing file leaves the table as it was.
  EXPECT_EQ(Program.ItemTable[1].FoodGroup, "kept");
  EXPECT_EQ(Platform().KeysLeft(), 0u);
  const auto screen = ScreenAt("error");
  EXPECT_TRUE(testing::ScreenMatches(screen, testing::Rows(R"(









                   <<ERROR>> File 10-14-87.DAT Does Not Exist

                   Use Option 9 to Enter a New Grocery Date

                   Or use Option 1 to Create a Grocery List









                        Hit ENTER to continue...)")));
  EXPECT_EQ(Screen().At(22, 10).attr, 0x8B);  // blinking light cyan ERROR
  // Column 27 is the bracket right after ERROR. The mask keeps the foreground colour, bright
  // white, and ignores background and blinking.
  EXPECT_EQ(Screen().At(27, 10).attr & 0x0F, 15);
  // The word ENTER in the bottom prompt blinks in the same colour.
  EXPECT_EQ(Screen().At(29, 24).attr, 0x8B);
}

TEST_F(ListFileTest, MoreThan180LinesLoadsTheFirst180AndWarns) {
  auto numberedLines = [](int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i)
      bytes += ListLine({PadName("Group"), PadName("Item " + std::to_string(i)), 1.0, 2.0});
    return bytes;
  };
  WriteFile("10-14-87.DAT", numberedLines(185));
  SetKeys("<@warning><Enter>");
  const LoadOutcome outcome = Load();
  EXPECT_EQ(outcome, LoadOutcome::LoadedInPart);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "the loader draws nothing";
  ReportListFileLoad(outcome, Program.ListFileName);
  EXPECT_EQ(load_.Count, 180);
  // 180 lines of 1.00 x 2.00; all 185 would make 370.00.
  EXPECT_DOUBLE_EQ(load_.Total, 360.0);
  EXPECT_TRUE(Program.ListFile.LoadedInPart);
  EXPECT_EQ(Program.ItemTable[180].FoodItem, PadName("Item 180"));
  EXPECT_EQ(ScreenAt("warning")[9],
            std::string(19, ' ') + "<<ERROR>> File 10-14-87.DAT has more than 180 lines");
  EXPECT_EQ(Platform().KeysLeft(), 0u);

  // Exactly 180 lines is still a whole list, and this load must also clear the flag that the one
  // before it set.
  WriteFile("10-14-87.DAT", numberedLines(180));
  EXPECT_EQ(Load(), LoadOutcome::Loaded);
  EXPECT_EQ(load_.Count, 180);
  EXPECT_FALSE(Program.ListFile.LoadedInPart);
}

// Option 3 loads the list, then the database: a database loaded in part does not make
// the whole list look partial, nor the other way round.
TEST_F(ListFileTest, EachFileKeepsItsOwnLoadedInPartState) {
  // One line more than the table holds, the smallest file that loads in part.
  const std::string longDatabase = testing::DataFileBytes(testing::NumberedItems(MaxItems + 1));
  const std::string shortDatabase = testing::DataFileBytes(testing::NumberedItems(2));
  std::string longList;
  for (int i = 0; i <= MaxItems; ++i)
    longList += BreadLine;
  struct Case {
    std::string database;
    std::string list;
    bool dataInPart;
    bool listInPart;
  };
  // The state carries over from case to case, so the second one also checks that a short database
  // clears the flag set by the long one.
  for (const Case& c :
       {Case{longDatabase, BreadLine, true, false}, Case{shortDatabase, longList, false, true},
        Case{longDatabase, longList, true, true}}) {
    WriteFile("GROCERS.DTA", c.database);
    WriteFile("10-14-87.DAT", c.list);
    LoadDataFile();
    Load();
    EXPECT_EQ(Program.DataFile.LoadedInPart, c.dataInPart);
    EXPECT_EQ(Program.ListFile.LoadedInPart, c.listInPart);
    LoadDataFile();
    EXPECT_EQ(Program.ListFile.LoadedInPart, c.listInPart) << "a later load of the other file";
  }
}

TEST_F(ListFileTest, ListWithNoLinesIsAnEmptyFile) {
  WriteFile("10-14-87.DAT", BreadLine);
  // The old line has to go: saving no lines empties the file instead of leaving it alone.
  SaveListFile({});
  EXPECT_EQ(ReadFile("10-14-87.DAT"), "");
}

TEST_F(ListFileTest, FailedSaveLeavesTheOldListByteIdentical) {
  WriteFile("10-14-87.DAT", BreadLine);
  const std::vector<ListLineRecord> lines = {{PadName("Dairy"), PadName("Eggs"), 2.0, 1.0}};
  for (const SaveStep failing :
       {SaveStep::Create, SaveStep::Write, SaveStep::Flush, SaveStep::Close, SaveStep::Rename}) {
    // The hook is asked at each step of the save; a nonzero errno makes that step fail, and 0 lets
    // it go on.
    SetSaveFaultHook(
        [failing](SaveStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
    EXPECT_THROW(SaveListFile(lines), RuntimeError);
    // Taken out again before the next round, so that one round's fault cannot reach beyond its own
    // save.
    SetSaveFaultHook({});
    EXPECT_EQ(ReadFile("10-14-87.DAT"), BreadLine);
    // The list is the only name in the folder, so no half-written helper file stays behind.
    EXPECT_EQ(testing::DirectoryNames(), std::vector<std::string>{"10-14-87.DAT"});
  }
}

}  // namespace
}  // namespace grocer
