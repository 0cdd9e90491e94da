#include "create_grocery_list.h"

#include <string_view>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "form_lines.h"
#include "list_forms.h"
#include "windows.h"

namespace grocer {

namespace {

constexpr std::string_view CreateHeading =
    "             How Many ?"
    "          Food Item            "
    " Unit Price              ";

}  // namespace

void CreateGroceryList() {
  ClrScr();
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  OpenItemFormWindow(CreateHeading, "[Create A New Grocery List]");
  QuantityTexts quantities = BlankQuantityTexts();
  if (!EditQuantities(quantities)) SaveListFile(QuantityListLines(quantities));
  CloseWindow();
  ClrScr();
}

}  // namespace grocer
