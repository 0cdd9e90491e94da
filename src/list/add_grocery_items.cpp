#include "add_grocery_items.h"

#include <string_view>
#include <vector>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "form_lines.h"
#include "list_file.h"
#include "list_forms.h"
#include "output_grocery_list.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

constexpr std::string_view AddHeading =
    "            How Many ? "
    "          Food Item            "
    " Unit Price              ";

// The lines ShowGroceryList left in the tables, before the database replaces them.
std::vector<ListLineRecord> ShownListLines() {
  std::vector<ListLineRecord> lines;
  for (int i = 1; i <= Program.ListLineCount; ++i)
    lines.push_back(LoadedListLine(i));
  return lines;
}

// Every database item named like a list line takes its quantity; of two lines with one
// name the later wins.
void PresetQuantities(const std::vector<ListLineRecord>& listLines, QuantityFields& quantities) {
  for (const ListLineRecord& line : listLines) {
    for (int i = 1; i <= Program.ItemCount; ++i)
      if (Program.ItemTable[i].FoodItem == line.FoodItem)
        PresetQuantity(quantities[i], line.Quantity);
  }
}

}  // namespace

void AddGroceryItems() {
  ClrScr();
  ShowGroceryList(Program.ListFileName);
  if (Program.LoadFailed) return;
  if (!MayRewriteListFile()) return;
  const std::vector<ListLineRecord> listLines = ShownListLines();
  ClrScr();
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  // The list is rebuilt from the database: with part of the database missing, the lines
  // of its missing items would be dropped.
  if (!MayRewriteLoadedFile(Program.DataFile.LoadedInPart, Program.ListFileName,
                            RewriteRefusal::DatabaseTooLong))
    return;
  OpenItemFormWindow(AddHeading, "[Add Items To Grocery List]");
  QuantityFields quantities = BlankQuantityFields();
  PresetQuantities(listLines, quantities);
  const bool quit = EditQuantities(quantities);
  CloseWindow();
  if (!quit) SaveListReporting(QuantityListLines(quantities));
  ClrScr();
}

}  // namespace grocer
