// Any bytes as GROCERS.DTA: the load either fills at most 180 records or ends with the
// clean run-time error of an unreadable number.
#include "data_file.h"
#include "errors.h"
#include "fuzz_support.h"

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
  fuzzing::Require(ItemCount >= 0 && ItemCount <= MaxItems, "ItemCount within the table");
  for (int i = 1; i <= ItemCount; ++i) {
    const ItemRecord& record = ItemTable[static_cast<std::size_t>(i)];
    fuzzing::Require(record.FoodGroup.size() <= NameWidth && record.FoodItem.size() <= NameWidth,
                     "names of at most 20 characters");
    fuzzing::Require(record.SortKey == record.FoodGroup + record.FoodItem, "SortKey joins them");
  }
  return 0;
}
