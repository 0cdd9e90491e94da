/*
 * Keeps a quantity field for each database item outside the form, so entries outlast paging, and
 * turns the fields into list lines. Blank fields come first, presets may be laid over them, the
 * form edits them in place, and the lines are taken last. ItemTable and ItemCount must stay
 * unchanged throughout, because fields and items are matched by index alone.
 */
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

void DrawQuantityRow(int item, int row, QuantityFields& quantities) {
  const Position field{.col = QuantityColumn, .row = row};
  WriteFieldBrackets(field, QuantityWidth);
  WriteTableItemRow(item, row);
  DefineField(field, QuantityWidth, FieldMode::TrimmedOnLeaving, quantities[item].Field,
              FieldType::Number);
}

// A preset of 150 shows as "**", from which the number could not be read back, so the text counts
// only once the field was edited.
double Quantity(const QuantityField& quantity) {
  if (quantity.Preset && !quantity.Field.Edited) return *quantity.Preset;
  return TextToNumber(quantity.Field.Text);
}

}  // namespace

void SaveListReporting(const std::vector<ListLineRecord>& lines) {
  SaveAndReport(Program.ListFileName, [&lines] { return SaveListFile(lines); });
}

QuantityFields BlankQuantityFields() {
  QuantityFields quantities;
  for (int i = 1; i <= Program.ItemCount; ++i)
    quantities[i].Field.Text = std::string(QuantityWidth, ' ');
  return quantities;
}

// One decimal is all that two cells can show, and only below 1.
void PresetQuantity(QuantityField& field, double quantity) {
  field = {{PadLeft(FittedText(quantity, QuantityWidth, 1), QuantityWidth)}, quantity};
}

bool EditQuantities(QuantityFields& quantities) {
  SetFieldColors(Yellow, White, ' ', EscapeMode::EndsForm);
  return PagedItemForm(Program.ItemCount, [&quantities](int item, int row) {
    DrawQuantityRow(item, row, quantities);
  });
}

std::vector<ListLineRecord> QuantityListLines(const QuantityFields& quantities) {
  std::vector<ListLineRecord> lines;
  for (int i = 1; i <= Program.ItemCount; ++i) {
    const double quantity = Quantity(quantities[i]);
    // Typing 0 over a preset therefore takes the item off the list.
    if (quantity == 0.0) continue;
    const ItemRecord& item = Program.ItemTable[i];
    lines.push_back({item.FoodGroup, item.FoodItem, item.UnitPrice, quantity});
  }
  return lines;
}

}  // namespace grocer
