/*
 * Saves the item table to the database file, either sorted by freshly built keys or in its present
 * order with some records filtered out.
 */
#include "save_database.h"

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "item_sort.h"
#include "tables.h"

namespace grocer {

void SaveSortedDataFile() {
  for (int i = 1; i <= Program.ItemCount; ++i) {
    ItemRecord& record = Program.ItemTable[i];
    // With the group padded to 20 characters, records order by group, then item.
    record.SortKey = record.FoodGroup + record.FoodItem;
  }
  SortItemTable(1, Program.ItemCount);
  SaveDataFileReporting({});
}

void SaveDataFileReporting(const std::function<bool(int index)>& isExcluded) {
  SaveAndReport(DataFileName, [&isExcluded] { return SaveDataFile(isExcluded); });
}

}  // namespace grocer
