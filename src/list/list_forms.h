// What the list forms share: the quantity texts of options 1 and 3, kept per database
// item while the form pages, the numbered row of a list or database item, and the guard
// against rewriting a list that was loaded only in part.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "error_screen.h"
#include "list_file.h"
#include "tables.h"

namespace grocer {

// Indexed like ItemTable.
using QuantityTexts = OneBasedTable<std::string, MaxItems>;

// True when the list last loaded may be rewritten: it was loaded whole. Otherwise the
// refusal is shown on the cleared screen and a key is awaited.
inline bool MayRewriteListFile() {
  return MayRewriteLoadedFile(Program.ListFile.LoadedInPart, Program.ListFileName);
}
// Two blanks for items 1 to ItemCount, empty beyond.
QuantityTexts BlankQuantityTexts();
// At (10, row) the number, name and price of ItemTable record index.
void WriteTableItemRow(int row, int index);
// The form over ItemTable's items 1 to ItemCount, each with its two-character quantity
// field; returns Quit (true after Esc, or for a form without rows).
bool EditQuantities(QuantityTexts& quantities);
// The lines of the items whose quantity text is a number other than 0, in table order,
// with the table's prices.
std::vector<ListLineRecord> QuantityListLines(const QuantityTexts& quantities);

}  // namespace grocer
