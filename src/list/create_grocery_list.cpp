#include "create_grocery_list.h"

#include <string_view>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "form_lines.h"
#include "list_forms.h"
#include "popup_windows.h"

namespace grocer {

namespace {

constexpr std::string_view CreateHeading =
    "             How Many ?"
    "          Food Item            "
    " Unit Price              ";

}  // namespace

void CreateGroceryList() {
  ClrScr();
  // The list is written anew, but not over one that another copy saved meanwhile.
  Program.ListFile.Version = CurrentFileVersion(Program.ListFileName);
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  OpenItemFormWindow(CreateHeading, "[Create A New Grocery List]");
  QuantityFields quantities = BlankQuantityFields();
  const bool quit = EditQuantities(quantities);
  CloseWindow();
  if (!quit) SaveListReporting(QuantityListLines(quantities));
  ClrScr();
}

}  // namespace grocer
