// Saving that fails at each step, through the whole program: the run ends with the
// run-time error of that failure, and the file being replaced is left byte for byte.
#include <gtest/gtest.h>

#include <cerrno>

#include "list_scenario.h"
#include "scenario.h"
#include "text_reader.h"

namespace grocer {
namespace {

using testing::DataFileBytes;
using testing::NumberedItems;
using testing::ReadFile;
using testing::WriteFile;

struct Fault {
  SaveStep step;
  int nth;  // which occurrence of the step fails (writes come in 4096-byte pieces)
  int osError;
  int code;
};

const Fault Faults[] = {
    {SaveStep::Create, 1, EACCES, 5},  {SaveStep::Create, 1, ENOSPC, 101},
    {SaveStep::Write, 1, ENOSPC, 101}, {SaveStep::Write, 3, EIO, 101},
    {SaveStep::Flush, 1, EIO, 101},    {SaveStep::Close, 1, EIO, 101},
    {SaveStep::Rename, 1, EACCES, 5},  {SaveStep::Rename, 1, EROFS, 5},
};

struct SavingRun {
  const char* what;
  std::string keys;  // from the first main menu to the save
  std::string file;  // the file the run replaces
};

// Quantities for every item of the first five pages, so the list takes three writes.
std::string QuantitiesOnFivePages() {
  std::string keys;
  for (int page = 0; page < 5; ++page) {
    for (int row = 0; row < 20; ++row)
      keys += "2<Down>";
    keys += "<PgDn>";
  }
  return keys;
}

class SaveFaultsTest : public testing::HeadlessFixture {
 protected:
  void TearDown() override { SetSaveFaultHook({}); }
};

// Every option that saves, each with a file of over 8192 bytes so that it takes three
// writes: 150 database items of 59 bytes, a list of their first 100 as 93-byte lines.
TEST_F(SaveFaultsTest, EveryFailingStepLeavesTheOldFile) {
  const auto items = NumberedItems(150);
  const std::string database = DataFileBytes(items);
  std::vector<testing::ListEntry> entries;
  for (int i = 0; i < 100; ++i)
    entries.push_back({items[i].group, items[i].item, items[i].price, 1});
  const std::string oldList = testing::ListFileBytes(entries);
  const SavingRun runs[] = {
      {"create a list", "1" + QuantitiesOnFivePages() + "<F1>", "10-14-87.DAT"},
      {"delete from the list", "2<F1>", "10-14-87.DAT"},
      {"add to the list", "3<Enter><Enter><Enter><Enter><Enter><F1>", "10-14-87.DAT"},
      {"change the database", "5<F1>", "GROCERS.DTA"},
      {"delete from the database", "6<F1>", "GROCERS.DTA"},
      {"add to the database",
       "7<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>yNew<Enter>Thing<F1>n",
       "GROCERS.DTA"},
  };
  for (const SavingRun& run : runs) {
    for (const Fault& fault : Faults) {
      SCOPED_TRACE(std::string(run.what) + ", step " + std::to_string(int(fault.step)) + " #" +
                   std::to_string(fault.nth));
      WriteFile("GROCERS.DTA", database);
      WriteFile("10-14-87.DAT", oldList);
      const std::string before = ReadFile(run.file);
      int seen = 0;
      SetSaveFaultHook([&fault, &seen](SaveStep step, const std::string&) {
        return step == fault.step && ++seen == fault.nth ? fault.osError : 0;
      });
      platform_ = HeadlessPlatform();
      EXPECT_EQ(RunProgramFromMenu(run.keys), fault.code);
      EXPECT_EQ(ErrorOutput(), "Runtime error " + std::to_string(1000 + fault.code).substr(1) +
                                   " at " + run.file + ".\n");
      EXPECT_EQ(ReadFile(run.file), before);
      EXPECT_EQ(testing::DirectoryNames(),
                (std::vector<std::string>{"10-14-87.DAT", "GROCERS.DTA"}));
    }
  }
}

}  // namespace
}  // namespace grocer
