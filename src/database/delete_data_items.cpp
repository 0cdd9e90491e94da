#include "delete_data_items.h"

#include <array>
#include <string>
#include <string_view>

#include "crt.h"
#include "data_file.h"
#include "fields.h"
#include "form_lines.h"
#include "numbers.h"
#include "paged_item_form.h"
#include "save_database.h"
#include "tables.h"
#include "windows.h"

namespace grocer {

namespace {

constexpr std::string_view DeleteHeading =
    "           D to Delete "
    "       Food Item               "
    " Unit Price              ";

constexpr int MarkColumn = 6;

using DeleteMarkTable = std::array<std::string, MaxItems + 1>;

void DrawDeleteRow(int item, int row, DeleteMarkTable& deleteMark) {
  const ItemRecord& record = ItemTable[static_cast<std::size_t>(item)];
  WriteFieldBrackets(MarkColumn, row, 1);
  WriteItemRow(row, item, record.FoodItem, FixedText(record.UnitPrice, 5, 2));
  DefineField(MarkColumn, row, 1, 2, deleteMark[static_cast<std::size_t>(item)], 'D');
}

bool IsMarkedForDeletion(const std::string& mark) {
  return mark == "D" || mark == "d";
}

}  // namespace

void DeleteDataItems() {
  ClrScr();
  ItemCount = 0;
  LoadDataFile();
  OpenItemFormWindow(DeleteHeading, "[Delete Items From Database]");
  DeleteMarkTable deleteMark{};
  for (int i = 1; i <= ItemCount; ++i)
    deleteMark[static_cast<std::size_t>(i)] = " ";
  SetFieldColors(Yellow, White, ' ', 1);
  const bool quit = PagedItemForm(
      ItemCount, [&deleteMark](int item, int row) { DrawDeleteRow(item, row, deleteMark); });
  CloseWindow();
  if (!quit && MayRewriteDataFile()) {
    SaveDataFile([&deleteMark](int i) {
      return IsMarkedForDeletion(deleteMark[static_cast<std::size_t>(i)]);
    });
  }
  ClrScr();
}

}  // namespace grocer
