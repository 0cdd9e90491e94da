// The program's shared state: the item table that holds the price database or the lines
// of a grocery list, the parallel quantity table, and the names and versions of the
// current files, gathered in one struct with one reset.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text_reader.h"

namespace grocer {

inline constexpr int MaxItems = 180;
inline constexpr std::size_t NameWidth = 20;

// A table indexed 1 to Size, as the program counts. An index outside is a fault of the
// program, stopped here instead of reading or writing past the table.
template <typename T, int Size>
class OneBasedTable {
 public:
  T& operator[](int index) { return entries_[Offset(index)]; }
  const T& operator[](int index) const { return entries_[Offset(index)]; }

 private:
  static std::size_t Offset(int index) {
    if (index < 1 || index > Size)
      throw std::out_of_range("table index " + std::to_string(index) + " outside 1.." +
                              std::to_string(Size));
    return static_cast<std::size_t>(index - 1);
  }

  std::array<T, static_cast<std::size_t>(Size)> entries_{};
};

struct ItemRecord {
  std::string FoodGroup;
  std::string FoodItem;
  double UnitPrice = 0.0;
  std::string SortKey;
};

// What the last load of one file found, which its next save relies on.
struct LoadedFile {
  // The version the load found, which the next save expects, so that a save never
  // undoes what another copy of the program saved meanwhile. Nothing before the first
  // load: a save then expects nothing.
  std::optional<FileVersion> Version;
  // The load stopped at MaxItems lines with more in the file: a function that would
  // rewrite the file from the tables must not, or the lines beyond would be lost.
  bool LoadedInPart = false;
  // Where the last save that did not go through kept the user's version, and that
  // version's checksum: the same version kept again is not written again.
  std::string KeptName = {};
  bool KeptInHome = false;
  std::uint64_t KeptChecksum = 0;
};

struct ProgramState {
  OneBasedTable<ItemRecord, MaxItems> ItemTable;
  int ItemCount = 0;
  OneBasedTable<double, MaxItems> QuantityTable;
  // Set when a load found no file; cleared when the main menu is drawn.
  bool LoadFailed = false;
  LoadedFile DataFile;
  LoadedFile ListFile;
  std::string TodayDate;
  std::string ListFileName;
  // The line count of the list last shown on the screen.
  int ListLineCount = 0;
};

// The program's procedures reach their tables and names as the program's own do, by
// name and without arguments; ResetProgramState starts them afresh.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
extern ProgramState Program;

inline constexpr std::string_view DataFileName = "GROCERS.DTA";

// The state as at program start: LoadFailed clear, every record empty, no file loaded
// and no date chosen.
void ResetTables();
// A name padded on the right with blanks to NameWidth characters.
std::string PadName(std::string_view name);

}  // namespace grocer
