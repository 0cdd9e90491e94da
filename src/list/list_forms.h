// What the list forms share: the quantity fields of options 1 and 3, kept per database
// item while the form pages, and the guard against rewriting a list that was loaded
// only in part.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error_screen.h"
#include "fields.h"
#include "list_file.h"
#include "tables.h"

namespace grocer {

// The quantity field of one database item. A quantity preset from the list stands as
// long as the user leaves the field alone, whatever its two cells could show of it.
struct QuantityField {
  FieldText Field;
  std::optional<double> Preset;
};
// Indexed like ItemTable.
using QuantityFields = OneBasedTable<QuantityField, MaxItems>;

// True when the list last loaded may be rewritten: it was loaded whole. Otherwise the
// refusal is shown on the cleared screen and a key is awaited.
inline bool MayRewriteListFile() {
  return MayRewriteLoadedFile(Program.ListFile.LoadedInPart, Program.ListFileName);
}
// Saves the lines as the current list and says on the screen what came of it
// (SaveAndReport).
void SaveListReporting(const std::vector<ListLineRecord>& lines);
// Two blanks for items 1 to ItemCount, empty beyond; nothing preset.
QuantityFields BlankQuantityFields();
// The field shows the quantity as closely as two cells can (5 as " 5", 0.5 as ".5",
// 150 as "**") and keeps it exactly until the user changes the field.
void PresetQuantity(QuantityField& field, double quantity);
// The form over ItemTable's items 1 to ItemCount, each with its two-character quantity
// field; returns Quit (true after Esc, or for a form without rows).
bool EditQuantities(QuantityFields& quantities);
// The lines of the items whose quantity is a number other than 0, in table order, with
// the table's prices: the preset quantity of a field left alone, else its text's number.
std::vector<ListLineRecord> QuantityListLines(const QuantityFields& quantities);

}  // namespace grocer
