// Files as they are found in the real world: unreadable ones, special files, other line
// ends, numbers the program wrote itself, numbers too large for a real.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data_file.h"
#include "errors.h"
#include "list_file.h"
#include "list_scenario.h"
#include "numbers.h"
#include "scenario.h"
#include "tables.h"
#include "text_reader.h"
#include "unprivileged.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::ListFileBytes;
using testing::ReadFile;
using testing::RunUnprivileged;
using testing::WriteFile;

// A database line is two names of 20 columns and a price of 17, whose first column is a space or a
// minus sign: 57 columns, then CR and LF. The tests below cut and join lines at these widths.
const std::string MilkLine = "Dairy               Milk, 1 gal          2.4900000000E+00\r\n";
const std::string BreadLine = "Bakery              Whole Wheat Bread    1.2900000000E+00\r\n";
const std::string Database = BreadLine + MilkLine;

// The run-time error a call ends with, as "NNN at LOCATION"; "none" when it returns.
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    // What the call returns is dropped, so a loader that reports NotFound also counts as "none"; a
    // test of the outcome has to call the loader itself. An exception of another type passes
    // through and fails the test.
    call();
  } catch (const RuntimeError& error) {
    // The code has no leading zeros here: "5 at GROCERS.DTA", where the program's own message says
    // "error 005".
    return std::to_string(error.Code()) + " at " + error.Location();
  }
  return "none";
}

std::string LoadListError() {
  return ErrorOf([] { LoadListFile(Program.ListFileName); });
}

class FileReadingTest : public testing::HeadlessFixture {
 protected:
  // These tests call the loaders directly, without a run of the program, so the list's name has to
  // be set before LoadListError and SaveListFile use it.
  FileReadingTest() { Program.ListFileName = "10-14-87.DAT"; }
};

// A file that is there but cannot be read is never "not found", for both kinds of file.
TEST_F(FileReadingTest, ExistingFileThatCannotBeReadIsTheErrorOfItsCause) {
  struct Case {
    const char* what;
    void (*make)(const std::string& name);
    // A refused permission adds nothing to the name; a directory or a pipe adds the reason, since
    // error code 5 is the same for all three.
    std::string location;  // after the name
  };
  const Case cases[] = {
      {"no read permission",
       [](const std::string& name) {
         WriteFile(name, "");
         ::chmod(name.c_str(), 0);
       },
       ""},
      {"a directory", [](const std::string& name) { std::filesystem::create_directory(name); },
       " (not a regular file)"},
      {"a named pipe", [](const std::string& name) { ::mkfifo(name.c_str(), 0666); },
       " (not a regular file)"},
  };
  for (const Case& c : cases) {
    for (const std::string name : {"GROCERS.DTA", "10-14-87.DAT"}) {
      c.make(name);
      const std::string expected = "5 at " + name + c.location;
      // Root may read a file of mode 0, so the load has to run without root's rights or the first
      // case would find no error. The texts are compared inside the call because only a number
      // comes back: 0 for a match, 1 for none.
      const int matched = RunUnprivileged([&] {
        const std::string got =
            name == "GROCERS.DTA" ? ErrorOf([] { LoadDataFile(); }) : LoadListError();
        return got == expected ? 0 : 1;
      });
      EXPECT_EQ(matched, 0) << c.what << ", " << name;
      // The next case makes something else under the same name, so each one clears its own away.
      std::filesystem::remove(name);
    }
  }
}

TEST_F(FileReadingTest, OnlyAFileThatIsNotThereIsNotFound) {
  EXPECT_EQ(LoadDataFile(), LoadOutcome::NotFound);
  // The link itself exists, but what it leads to does not, and that counts as not found rather
  // than as a file that cannot be read.
  std::filesystem::create_symlink("nowhere", "GROCERS.DTA");  // a dangling link
  EXPECT_EQ(LoadDataFile(), LoadOutcome::NotFound);
  EXPECT_TRUE(Program.LoadFailed);
}

// Lines ended by LF alone or CR alone, as files moved through Unix tools have them.
TEST_F(FileReadingTest, EveryKindOfLineEndEndsALine) {
  // Replaces the CR LF of each line by the end at the same place in ends. There must be one end
  // for each line: with fewer, the lines left over would be missing from the result.
  auto withLineEnds = [](const std::string& crlf, const std::vector<std::string>& ends) {
    std::string bytes;
    std::size_t start = 0;
    for (const std::string& end : ends) {
      const std::size_t stop = crlf.find("\r\n", start);
      bytes += crlf.substr(start, stop - start) + end;
      start = stop + 2;
    }
    return bytes;
  };
  const std::string list = ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.25, 3},
                                          {"Dairy", "Eggs, 1 dozen", 2.0, 0.5},
                                          {"Meat", "Ground Beef, 1 lb", -0.5, 2}});
  const std::string database = Database + BreadLine;
  // The third case mixes all three kinds in one file. The last leaves its third line with no end
  // at all, so the end of the file has to end it.
  const std::vector<std::vector<std::string>> cases = {
      {"\n", "\n", "\n"}, {"\r", "\r", "\r"}, {"\n", "\r\n", "\r"}, {"\r", "\n", ""}};
  for (const auto& ends : cases) {
    WriteFile("GROCERS.DTA", withLineEnds(database, ends));
    ASSERT_EQ(LoadDataFile(), LoadOutcome::Loaded);
    ASSERT_EQ(Program.ItemCount, 3);
    EXPECT_EQ(Program.ItemTable[2].FoodGroup, PadName("Dairy"));
    EXPECT_EQ(Program.ItemTable[2].FoodItem, PadName("Milk, 1 gal"));
    EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 2.49);
    // A save writes CR LF whatever was read, so the file comes back as the original bytes and not
    // as the variant loaded.
    SaveDataFile();
    EXPECT_EQ(ReadFile("GROCERS.DTA"), database);

    WriteFile("10-14-87.DAT", withLineEnds(list, ends));
    const ListFileLoad load = LoadListFile(Program.ListFileName);
    ASSERT_EQ(load.Outcome, LoadOutcome::Loaded);
    ASSERT_EQ(load.Count, 3);
    // Quantity times price for each line: 3 * 1.25, 0.5 * 2.00 and 2 * -0.50, which makes 3.75.
    EXPECT_DOUBLE_EQ(load.Total, 3.75 + 1.0 - 1.0);
    EXPECT_EQ(Program.ItemTable[3].FoodItem, PadName("Ground Beef, 1 lb"));
    EXPECT_DOUBLE_EQ(Program.QuantityTable[3], 2.0);
    SaveListFile(
        std::vector<ListLineRecord>{LoadedListLine(1), LoadedListLine(2), LoadedListLine(3)});
    EXPECT_EQ(ReadFile("10-14-87.DAT"), list);
  }
}

TEST_F(FileReadingTest, AnUnreadableNumberAfterOtherLineEndsNamesItsLine) {
  WriteFile("GROCERS.DTA",
            BreadLine + MilkLine.substr(0, 57) + "\n" + "Dairy     Eggs\n" + MilkLine);
  EXPECT_EQ(ErrorOf([] { LoadDataFile(); }), "106 at GROCERS.DTA line 3");
}

// A negative price makes the line total touch the quantity before it.
TEST_F(FileReadingTest, WhatTheProgramWritesReadsBackToTheSameNumbers) {
  const std::vector<ListLineRecord> lines = {
      {PadName("Coupons"), PadName("Coupon"), -0.5, 2},
      {PadName("Dairy"), PadName("Milk, 1 gal"), 2.49, 1},
      {PadName("Huge"), PadName("Far too much"), 1.5e200, 99},
      {PadName("Tiny"), PadName("Next to nothing"), 2.5e-120, 3},
  };
  SaveListFile(lines);
  const std::string bytes = ReadFile("10-14-87.DAT");
  // The first line whole: 40 columns of names, three numbers of 17 and the line end make 93. The
  // total's minus sign stands right after the quantity's exponent, with no space to part them.
  EXPECT_EQ(bytes.substr(0, 93),
            "Coupons             Coupon              -5.0000000000E-01 2.0000000000E+00"
            "-1.0000000000E+00\r\n");
  const ListFileLoad load = LoadListFile(Program.ListFileName);
  ASSERT_EQ(load.Outcome, LoadOutcome::Loaded);
  ASSERT_EQ(load.Count, 4);
  for (int i = 1; i <= load.Count; ++i) {
    const ListLineRecord line = LoadedListLine(i);
    // Compared as the text of the field, because the file keeps eleven significant digits and not
    // the full double.
    EXPECT_EQ(RealField(line.UnitPrice), RealField(lines[i - 1].UnitPrice)) << i;
    EXPECT_EQ(RealField(line.Quantity), RealField(lines[i - 1].Quantity)) << i;
  }
  // An exponent of three digits makes the field 18 wide instead of 17, so what follows it on the
  // line stands one column further right.
  EXPECT_EQ(RealField(Program.ItemTable[3].UnitPrice), " 1.5000000000E+200");
  EXPECT_EQ(RealField(Program.ItemTable[4].UnitPrice), " 2.5000000000E-120");
  EXPECT_DOUBLE_EQ(load.Total, -1.0 + 2.49 + 1.5e200 * 99 + 7.5e-120);
  SaveListFile(std::vector<ListLineRecord>{LoadedListLine(1), LoadedListLine(2), LoadedListLine(3),
                                           LoadedListLine(4)});
  EXPECT_EQ(ReadFile("10-14-87.DAT"), bytes);
}

TEST_F(FileReadingTest, NumbersThatTouchOtherwiseStayUnreadable) {
  struct Case {
    std::string price;  // columns 41 on of a database line
    std::string error;
  };
  // 1.0E+400 is beyond the largest double, about 1.8E+308, with either sign. A letter or a lone
  // minus after the digits is an error too; only a whole second number, begun by its sign, may
  // touch the first.
  for (const Case& c : {
           Case{" 1.0E+400", "106 at GROCERS.DTA line 2"},
           Case{"-1.0E+400", "106 at GROCERS.DTA line 2"},
           Case{" 1.25E+00x", "106 at GROCERS.DTA line 2"},
           Case{" 1.25-", "106 at GROCERS.DTA line 2"},
           Case{" 1.25E+00-2.5E+00", "none"},
       }) {
    WriteFile("GROCERS.DTA", BreadLine + PadName("Dairy") + PadName("Milk") + c.price + "\r\n");
    EXPECT_EQ(ErrorOf([] { LoadDataFile(); }), c.error) << c.price;
  }
}

// The same through the whole program.
class FileReadingRunTest : public testing::HeadlessFixture {};

// Once taken for missing, the database was replaced by one holding only the new item.
TEST_F(FileReadingRunTest, AddingToADatabaseThatCannotBeReadReplacesNothing) {
  WriteFile("GROCERS.DTA", Database);
  ::chmod("GROCERS.DTA", 0);
  // A wrong message turns the result into 99, so the 5 expected below stands for both the exit
  // code and the text.
  const int code = RunUnprivileged([this] {
    const int exitCode = RunProgramFromMenu("7xxxyDairy<Enter>Eggs<Enter>1.50<F1>n0");
    return ErrorOutput() == "Runtime error 005 at GROCERS.DTA.\n" ? exitCode : 99;
  });
  EXPECT_EQ(code, 5);
  ::chmod("GROCERS.DTA", 0644);
  EXPECT_EQ(ReadFile("GROCERS.DTA"), Database);
}

// Named pipes were opened for reading and waited on for ever.
TEST_F(FileReadingRunTest, ANamedPipeForAListIsNeverWaitedOn) {
  ASSERT_EQ(::mkfifo("10-14-87.DAT", 0666), 0);  // today's list: not created, not listed
  // The keys run together: the date 10-14-87, then option 4 and its "s".
  EXPECT_EQ(RunProgramWithKeys("10-14-874s"), 5);
  EXPECT_EQ(ErrorOutput(), "Runtime error 005 at 10-14-87.DAT (not a regular file).\n");
}

TEST_F(FileReadingRunTest, ANamedPipeForTheDatabaseIsNeverWaitedOn) {
  ASSERT_EQ(::mkfifo("GROCERS.DTA", 0666), 0);
  EXPECT_EQ(RunProgramFromMenu("8s"), 5);
  EXPECT_EQ(ErrorOutput(), "Runtime error 005 at GROCERS.DTA (not a regular file).\n");
}

// With LF line ends the file read as one item, and F1 with nothing marked wrote that back.
TEST_F(FileReadingRunTest, DeletingNothingKeepsEveryLineOfAFileWithOtherLineEnds) {
  std::string database = DataFileBytes(testing::NumberedItems(5));
  const std::string crlf = database;
  // Erasing the CR leaves the position on the LF, so the next search goes on from there to the
  // following line.
  for (std::size_t at = database.find("\r\n"); at != std::string::npos;
       at = database.find("\r\n", at))
    database.erase(at, 1);
  WriteFile("GROCERS.DTA", database);
  EXPECT_EQ(RunProgramFromMenu("6<F1>0"), 0);
  // The file held LF ends before the run, so finding CR LF here shows that F1 did save, and that
  // all five items were kept.
  EXPECT_EQ(ReadFile("GROCERS.DTA"), crlf);

  const std::string list =
      ListFileBytes({{"Bakery", "Whole Wheat Bread", 1.25, 3}, {"Dairy", "Eggs, 1 dozen", 2.0, 1}});
  std::string unixList = list;
  for (std::size_t at = unixList.find('\r'); at != std::string::npos; at = unixList.find('\r'))
    unixList.erase(at, 1);
  WriteFile("10-14-87.DAT", unixList);
  EXPECT_EQ(RunProgramFromMenu("2<F1>0"), 0);
  EXPECT_EQ(ReadFile("10-14-87.DAT"), list);
}

// A list made with a negative price ended options 2, 3 and 4 with run-time error 106.
TEST_F(FileReadingRunTest, AListWithACouponShowsItsTotal) {
  WriteFile("GROCERS.DTA", DataFileBytes({{"Coupons", "Coupon", -0.5}, {"Dairy", "Milk", 2.49}}));
  // Two of the coupon, one of the milk, F1 to save; then option 4 lists the file just written, so
  // the negative total is read back from disk.
  EXPECT_EQ(RunProgramFromMenu("12<Down>1<F1>4s<@listing><Enter>0"), 0);
  EXPECT_EQ(ReadFile("10-14-87.DAT"),
            ListFileBytes({{"Coupons", "Coupon", -0.5, 2}, {"Dairy", "Milk", 2.49, 1}}));
  const auto listing = ScreenAt("listing");
  EXPECT_EQ(listing[1], "      ║     2   Coupon               At -0.50  Each Totals   -1.00     ║");
  EXPECT_EQ(listing[2], "      ║     1   Milk                 At  2.49  Each Totals    2.49     ║");
  // 2 * -0.50 + 1 * 2.49 = 1.49: the coupon lowers the sum.
  EXPECT_EQ(listing[21],
            "      ║                                       Total Price =   1.49     ║");
}

// A price too large for a real showed as 0.00 and was saved as 0.
TEST_F(FileReadingRunTest, APriceTooLargeForARealIsAnUnreadableNumber) {
  WriteFile("GROCERS.DTA", BreadLine + PadName("Dairy") + PadName("Milk") + " 1.0E+400\r\n");
  EXPECT_EQ(RunProgramFromMenu("5<F1>0"), 106);
  EXPECT_EQ(ErrorOutput(), "Runtime error 106 at GROCERS.DTA line 2.\n");
}

}  // namespace
}  // namespace grocer
