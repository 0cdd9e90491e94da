// Any bytes as GROCERS.DTA: the load either fills at most 180 records or ends with the
// clean run-time error of an unreadable number; what it saves loads back the same, from the
// file or, for a file read only in part, from the copy kept beside it.
#include "data_file.h"
#include "errors.h"
#include "fuzz_support.h"
#include "numbers.h"
#include "text_reader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grocer;
  fuzzing::FreshPlatform();
  fuzzing::WriteInput("GROCERS.DTA", data, size);
  try {
    LoadDataFile();
  } catch (const RuntimeError& error) {
    fuzzing::Require(error.Code() == InvalidNumericFormat, "only unreadable numbers fail");
    return 0;
  }
  fuzzing::Require(Program.ItemCount >= 0 && Program.ItemCount <= MaxItems,
                   "ItemCount within the table");
  for (int i = 1; i <= Program.ItemCount; ++i) {
    const ItemRecord& record = Program.ItemTable[i];
    fuzzing::Require(record.FoodGroup.size() <= NameWidth && record.FoodItem.size() <= NameWidth,
                     "names of at most 20 characters");
    fuzzing::Require(record.SortKey == record.FoodGroup + record.FoodItem, "SortKey joins them");
  }
  // What the program writes (names padded as the options that save pad them) loads back
  // to the same names and prices.
  std::vector<ItemRecord> written;
  for (int i = 1; i <= Program.ItemCount; ++i) {
    ItemRecord record = Program.ItemTable[i];
    record.FoodGroup = PadName(record.FoodGroup);
    record.FoodItem = PadName(record.FoodItem);
    Program.ItemTable[i] = record;
    written.push_back(record);
  }
  const bool loadedInPart = Program.DataFile.LoadedInPart;
  fuzzing::RequireSavedAsPromised(SaveDataFile(), loadedInPart, "GROCERS.DTA", data, size);
  fuzzing::Require(LoadDataFile() != LoadOutcome::NotFound, "the saved file loads");
  fuzzing::Require(Program.ItemCount == static_cast<int>(written.size()),
                   "every saved record loads back");
  for (int i = 1; i <= Program.ItemCount; ++i) {
    const ItemRecord& record = Program.ItemTable[i];
    const ItemRecord& was = written[static_cast<std::size_t>(i - 1)];
    fuzzing::Require(record.FoodGroup == was.FoodGroup && record.FoodItem == was.FoodItem,
                     "with its names");
    fuzzing::Require(RealField(record.UnitPrice) == RealField(was.UnitPrice), "and its price");
  }
  return 0;
}
