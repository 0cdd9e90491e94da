// The program's shared state: the item table that holds the price database or the lines
// of a grocery list, the parallel quantity table, and the names of the current files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "textfile.h"

namespace grocer {

inline constexpr int MaxItems = 180;
inline constexpr std::size_t NameWidth = 20;

struct ItemRecord {
  std::string FoodGroup;
  std::string FoodItem;
  double UnitPrice = 0.0;
  std::string SortKey;
};

// Records 1 to MaxItems; entry 0 is not used, so indexes read as the program counts.
using ItemTableType = std::array<ItemRecord, MaxItems + 1>;
using QuantityTableType = std::array<double, MaxItems + 1>;

extern ItemTableType ItemTable;
extern int ItemCount;
extern QuantityTableType QuantityTable;
// 1 after a load could not open its file; cleared when the main menu is drawn.
extern int LoadFailed;
// True after the last load stopped at MaxItems lines with more in the file; a function
// that would rewrite that file must not, or the lines beyond would be lost.
extern bool LoadTruncated;

// The versions of the files as the last load found them, which their next save expects:
// a save never undoes what another copy of the program saved meanwhile. Nothing before
// the first load: a save then expects nothing.
extern std::optional<FileVersion> DataFileVersion;
extern std::optional<FileVersion> ListFileVersion;

extern std::string TodayDate;
extern std::string ListFileName;
// The line count of the list last shown on the screen.
extern int ListLineCount;

inline constexpr std::string_view DataFileName = "GROCERS.DTA";

// Text colour 15, LoadFailed 0, every record empty.
void ClearItemTable();
// The shared state as at program start, for a fresh run.
void ResetTables();
// A name padded on the right with blanks to NameWidth characters.
std::string PadName(std::string_view name);

}  // namespace grocer
