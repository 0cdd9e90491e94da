/*
 * Checks how the grocery database is read into the global Program and written back. LoadDataFile
 * fills ItemTable from index 1, sets ItemCount and the failure flags, and returns an outcome
 * without drawing. ReportDataFileLoad then turns that outcome into a message and waits for a key,
 * so it has to come second. SaveDataFile writes the table out again, and the tests compare its
 * bytes with fixed lines.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "data_file.h"
#include "error_screen.h"
#include "errors.h"
#include "scenario.h"
#include "text_reader.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ReadFile;
using testing::WriteFile;

class DataFileTest : public testing::HeadlessFixture {};

// A record is 20 characters of group, 20 of item and 17 of price with a leading blank, then CR and
// LF: 59 bytes in all.
const std::string MilkLine = "Dairy               Milk, 1 gal          2.4900000000E+00\r\n";
const std::string BreadLine = "Bakery              Whole Wheat Bread    1.2900000000E+00\r\n";

TEST_F(DataFileTest, LoadsRecordsAndBuildsSortKeys) {
  WriteFile("GROCERS.DTA", BreadLine + MilkLine);
  LoadDataFile();
  ASSERT_EQ(Program.ItemCount, 2);
  EXPECT_EQ(Program.ItemTable[1].FoodGroup, "Bakery              ");
  EXPECT_EQ(Program.ItemTable[1].FoodItem, "Whole Wheat Bread   ");
  EXPECT_DOUBLE_EQ(Program.ItemTable[1].UnitPrice, 1.29);
  // The sort key is not in the file; the load joins the two padded names, which gives 40
  // characters.
  EXPECT_EQ(Program.ItemTable[1].SortKey,
            Program.ItemTable[1].FoodGroup + Program.ItemTable[1].FoodItem);
  EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 2.49);
  EXPECT_FALSE(Program.LoadFailed);
  EXPECT_TRUE(Platform().GridsAtKeys().empty());
}

TEST_F(DataFileTest, InterestingFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  };
  // The first 57 characters are the whole record without its CR and LF.
  const std::string noLineEnd = MilkLine.substr(0, 57);
  for (const Case& c : {
           // An empty line counts as a record, and Ctrl-Z ends the text, so the bread line behind
           // it is not read.
           Case{"empty file", "", 0},
           Case{"extra empty line", MilkLine + "\r\n", 2},
           Case{"Ctrl-Z at the start of a line", MilkLine + "\x1a" + BreadLine, 1},
           Case{"last line without line end", BreadLine + noLineEnd, 2},
       }) {
    WriteFile("GROCERS.DTA", c.bytes);
    Program.ItemTable[2] = ItemRecord{"x", "y", 9, "xy"};
    LoadDataFile();
    EXPECT_EQ(Program.ItemCount, c.count) << c.what;
    EXPECT_FALSE(Program.LoadFailed) << c.what;
  }
  // Slot 2 still holds the milk record of the last case, so the blank fields below prove that the
  // empty line overwrote it. Its names are empty strings, not 20 blanks.
  WriteFile("GROCERS.DTA", MilkLine + "\r\n");
  LoadDataFile();
  EXPECT_EQ(Program.ItemTable[2].FoodGroup, "");
  EXPECT_EQ(Program.ItemTable[2].SortKey, "");
  EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 0.0);
}

TEST_F(DataFileTest, ShortLineIsRuntimeError106) {
  // The short line ends before column 41, where the price starts, so there is no number to read.
  // Unlike an empty line, this is an error, reported with the line number counted from 1.
  WriteFile("GROCERS.DTA", MilkLine + "Dairy     Eggs\r\n" + MilkLine);
  try {
    LoadDataFile();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message(), "Runtime error 106 at GROCERS.DTA line 2.");
  }
}

TEST_F(DataFileTest, MissingFileShowsTheNotFoundScreenAndWaitsForAKey) {
  // The screen is kept first, then x is pressed: the message names ENTER, but another key
  // dismisses it too.
  SetKeys("<@error>x");
  // A leftover count shows that the zero below is really set and not just the starting value.
  Program.ItemCount = 7;
  const LoadOutcome outcome = LoadDataFile();
  EXPECT_EQ(outcome, LoadOutcome::NotFound);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "the loader draws nothing";
  ReportDataFileLoad(outcome, DataFileName);
  EXPECT_EQ(Program.ItemCount, 0);
  EXPECT_TRUE(Program.LoadFailed);
  // No key left over means that the report did wait for the x.
  EXPECT_EQ(Platform().KeysLeft(), 0u);
  const auto screen = ScreenAt("error");
  EXPECT_EQ(screen[9],
            std::string(19, ' ') + "<<ERROR>> File GROCERS.DTA was not found in sub-directory");
  EXPECT_EQ(screen[11], std::string(19, ' ') + "Please put GROCERS.DTA in current sub-directory");
  EXPECT_EQ(screen[23], std::string(24, ' ') + "Hit ENTER to continue...");
  // The screen rows above are indexed from 0, At counts from 1. After 19 blanks and "<<", the E of
  // ERROR is in column 22 of row 10; column 27 is the first ">", which is bright white.
  EXPECT_EQ(Screen().At(22, 10).attr, 0x8B);  // blinking light cyan ERROR
  EXPECT_EQ(Screen().At(27, 10).attr & 0x0F, 15);
  EXPECT_EQ(Screen().At(29, 24).attr, 0x8B);
}

TEST_F(DataFileTest, MoreThan180LinesLoadsTheFirst180AndWarns) {
  WriteFile("GROCERS.DTA", DataFileBytes(testing::NumberedItems(185)));
  SetKeys("<@warning><Enter>");
  const LoadOutcome outcome = LoadDataFile();
  EXPECT_EQ(outcome, LoadOutcome::LoadedInPart);
  EXPECT_TRUE(Platform().GridsAtKeys().empty()) << "the loader draws nothing";
  ReportDataFileLoad(outcome, DataFileName);
  EXPECT_EQ(Program.ItemCount, 180);
  EXPECT_TRUE(Program.DataFile.LoadedInPart);
  EXPECT_EQ(Program.ItemTable[180].FoodItem, "Item 180            ");
  EXPECT_EQ(ScreenAt("warning")[9],
            std::string(19, ' ') + "<<ERROR>> File GROCERS.DTA has more than 180 lines");
  // Exactly 180 lines is still a full load, and it must clear the flag left by the load before.
  WriteFile("GROCERS.DTA", DataFileBytes(testing::NumberedItems(180)));
  EXPECT_EQ(LoadDataFile(), LoadOutcome::Loaded);
  EXPECT_EQ(Program.ItemCount, 180);
  EXPECT_FALSE(Program.DataFile.LoadedInPart);
}

TEST_F(DataFileTest, SaveWritesExactLinesLeavingOutExcludedRecords) {
  Program.ItemCount = 3;
  // Names of the full 20 characters run into each other with no gap; only the leading blank of the
  // price separates it from them.
  Program.ItemTable[1] = ItemRecord{"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrst", 0.0, ""};
  Program.ItemTable[2] = ItemRecord{PadName("Bakery"), PadName("Whole Wheat Bread"), 1.29, ""};
  Program.ItemTable[3] = ItemRecord{PadName("Dairy"), PadName("Milk, 1 gal"), 2.49, ""};
  // The function gets the table index and returns true for a record to leave out, here the bread.
  SaveDataFile([](int i) { return i == 2; });
  EXPECT_EQ(ReadFile("GROCERS.DTA"),
            "ABCDEFGHIJKLMNOPQRSTabcdefghijklmnopqrst 0.0000000000E+00\r\n" + MilkLine);
  LoadDataFile();
  // The record was saved with an empty sort key, so the load must have built this one.
  EXPECT_EQ(Program.ItemTable[1].SortKey, "ABCDEFGHIJKLMNOPQRSTabcdefghijklmnopqrst");
}

TEST_F(DataFileTest, FailedSaveLeavesTheOldFileByteIdentical) {
  WriteFile("GROCERS.DTA", BreadLine);
  Program.ItemCount = 1;
  Program.ItemTable[1] = ItemRecord{PadName("Dairy"), PadName("Milk, 1 gal"), 2.49, ""};
  // The hook is asked at the steps of a save and returns an error number to make one fail, or 0 to
  // go on. Failing the rename stops the save just before the new contents take the place of the
  // old file.
  SetSaveFaultHook(
      [](SaveStep step, const std::string&) { return step == SaveStep::Rename ? EIO : 0; });
  EXPECT_THROW(SaveDataFile(), RuntimeError);
  // An empty hook takes the fault away again. EXPECT_THROW does not end the test when it fails, so
  // this line is reached either way.
  SetSaveFaultHook({});
  EXPECT_EQ(ReadFile("GROCERS.DTA"), BreadLine);
}

}  // namespace
}  // namespace grocer
