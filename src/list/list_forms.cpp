#include "list_forms.h"

#include "crt.h"
#include "error_screen.h"
#include "fields.h"
#include "form_lines.h"
#include "numbers.h"
#include "paged_item_form.h"

namespace grocer {

namespace {

constexpr int QuantityColumn = 6;
constexpr int QuantityWidth = 2;

void DrawQuantityRow(int item, int row, QuantityTexts& quantities) {
  WriteFieldBrackets(QuantityColumn, row, QuantityWidth);
  WriteTableItemRow(row, item);
  DefineField({QuantityColumn, row}, QuantityWidth, FieldMode::TrimmedOnLeaving, quantities[item],
              FieldType::Number);
}

}  // namespace

QuantityTexts BlankQuantityTexts() {
  QuantityTexts quantities;
  for (int i = 1; i <= Program.ItemCount; ++i)
    quantities[i] = std::string(QuantityWidth, ' ');
  return quantities;
}

void WriteTableItemRow(int row, int index) {
  const ItemRecord& item = Program.ItemTable[index];
  WriteItemRow(row, index, item.FoodItem, FixedText(item.UnitPrice, 5, 2));
}

bool EditQuantities(QuantityTexts& quantities) {
  SetFieldColors(Yellow, White, ' ', EscapeMode::EndsForm);
  return PagedItemForm(Program.ItemCount, [&quantities](int item, int row) {
    DrawQuantityRow(item, row, quantities);
  });
}

std::vector<ListLineRecord> QuantityListLines(const QuantityTexts& quantities) {
  std::vector<ListLineRecord> lines;
  for (int i = 1; i <= Program.ItemCount; ++i) {
    const double quantity = TextToNumber(quantities[i]);
    if (quantity == 0.0) continue;
    const ItemRecord& item = Program.ItemTable[i];
    lines.push_back({item.FoodGroup, item.FoodItem, item.UnitPrice, quantity});
  }
  return lines;
}

}  // namespace grocer
