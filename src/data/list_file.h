// Grocery list files, named after their grocery date with ".DAT": one 91-character line
// per item to buy (group and item blank-padded to 20, then unit price, quantity and
// line total as RealFields), CR LF after each. An empty file is a list with no lines.
#pragma once

#include <span>
#include <string>

#include "file_save.h"
#include "tables.h"
#include "text_reader.h"

namespace grocer {

// One line of a list as it is saved; the line total is derived, never stored here.
struct ListLineRecord {
  std::string FoodGroup;  // 20 characters, blank-padded
  std::string FoodItem;   // 20 characters, blank-padded
  double UnitPrice = 0.0;
  double Quantity = 0.0;
};

// What a load of a list came to: the lines read and the sum of unit price times
// quantity over them, recomputed (the file's own line totals are not trusted).
struct ListFileLoad {
  LoadOutcome Outcome = LoadOutcome::Loaded;
  int Count = 0;
  double Total = 0.0;
};

// Reads the list file name into ItemTable records 1 to Count (group, item, unit price;
// SortKey is left alone) and QuantityTable entries 1 to Count, and draws nothing. A
// missing file: NotFound, LoadFailed set, the tables untouched. More than MaxItems
// lines: the first MaxItems are loaded and ListFile is marked loaded in part. A file
// that cannot be read is a run-time error.
ListFileLoad LoadListFile(const std::string& name);
// Line index of the loaded list: ItemTable record index with QuantityTable entry index.
ListLineRecord LoadedListLine(int index);
// The line of one list line, line end included.
std::string ListLine(const ListLineRecord& line);
// Rewrites the file ListFileName atomically with the lines in order, unless it changed
// since the version ListFile holds was taken: then they are kept beside it
// (SaveWholeFile). On failure the old file is left as it was and the program ends with a
// run-time error.
SaveResult SaveListFile(std::span<const ListLineRecord> lines);

}  // namespace grocer
