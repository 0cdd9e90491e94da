#include "change_data_items.h"

#include <array>
#include <string>
#include <string_view>

#include "crt.h"
#include "data_file.h"
#include "error_screen.h"
#include "fields.h"
#include "form_lines.h"
#include "numbers.h"
#include "paged_item_form.h"
#include "popup_windows.h"
#include "save_database.h"
#include "tables.h"

namespace grocer {

namespace {

constexpr std::string_view ChangeHeading =
    "              Food Group"
    "            Food Item         "
    " Unit Price              ";

constexpr int GroupColumn = 3;
constexpr int ItemColumn = 25;
constexpr int PriceColumn = 47;
constexpr int PriceWidth = 5;

// The price fields per item. A price changes only when the form is saved, and only where
// the user changed its field: one left alone keeps its price, whatever five cells showed.
using PriceTextTable = OneBasedTable<FieldText, MaxItems>;

// The names are edited in the table itself.
void DrawChangeRow(int item, int row, PriceTextTable& priceText) {
  ItemRecord& record = Program.ItemTable[item];
  const Position price{.col = PriceColumn, .row = row};
  WriteFieldBrackets(price, PriceWidth);
  DefineField({.col = GroupColumn, .row = row}, 20, FieldMode::TrimmedOnLeaving, record.FoodGroup,
              FieldType::AnyCharacter);
  DefineField({.col = ItemColumn, .row = row}, 20, FieldMode::TrimmedOnLeaving, record.FoodItem,
              FieldType::AnyCharacter);
  DefineField(price, PriceWidth, FieldMode::AsEdited, priceText[item], FieldType::Number);
}

// The editor trims the names the cursor passed through: they are padded again.
void TakeEditedItems(const PriceTextTable& priceText) {
  for (int i = 1; i <= Program.ItemCount; ++i) {
    ItemRecord& record = Program.ItemTable[i];
    record.FoodGroup = PadName(record.FoodGroup);
    record.FoodItem = PadName(record.FoodItem);
    if (priceText[i].Edited) record.UnitPrice = TextToNumber(priceText[i].Text);
  }
}

}  // namespace

void ChangeDataItems() {
  ClrScr();
  Program.ItemCount = 0;
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  if (!MayRewriteDataFile()) return;
  OpenItemFormWindow(ChangeHeading, "Change Item In Database");
  TextColor(White);
  TextBackground(Black);
  SetFieldColors(Yellow, White, ' ', EscapeMode::EndsForm);
  PriceTextTable priceText;
  for (int i = 1; i <= Program.ItemCount; ++i)
    priceText[i].Text = FittedText(Program.ItemTable[i].UnitPrice, PriceWidth, 2);
  const bool quit = PagedItemForm(
      Program.ItemCount, [&priceText](int item, int row) { DrawChangeRow(item, row, priceText); });
  CloseWindow();
  if (!quit) {
    TakeEditedItems(priceText);
    SaveSortedDataFile();
  }
  ClrScr();
}

}  // namespace grocer
