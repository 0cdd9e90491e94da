#include "save_database.h"

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "item_sort.h"
#include "tables.h"

namespace grocer {

SaveOutcome SaveSortedDataFile() {
  for (int i = 1; i <= ItemCount; ++i) {
    ItemRecord& record = ItemTable[static_cast<std::size_t>(i)];
    record.SortKey = record.FoodGroup + record.FoodItem;
  }
  SortItemTable(1, ItemCount);
  return SaveDataFile();
}

}  // namespace grocer
