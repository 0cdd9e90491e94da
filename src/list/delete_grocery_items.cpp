#include "delete_grocery_items.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "crt.h"
#include "fields.h"
#include "form_lines.h"
#include "list_file.h"
#include "list_forms.h"
#include "paged_item_form.h"
#include "tables.h"
#include "windows.h"

namespace grocer {

namespace {

constexpr std::string_view DeleteHeading =
    "           D to Delete "
    "       Food Item               "
    " Unit Price              ";
constexpr int MarkColumn = 6;
constexpr int TrimOnLeaving = 2;

using DeleteMarks = std::array<std::string, MaxItems + 1>;

bool IsMarked(const std::string& mark) {
  return mark == "D" || mark == "d";
}

std::vector<ListLineRecord> UnmarkedLines(const DeleteMarks& marks) {
  std::vector<ListLineRecord> lines;
  for (int i = 1; i <= ItemCount; ++i)
    if (!IsMarked(marks[static_cast<std::size_t>(i)])) lines.push_back(LoadedListLine(i));
  return lines;
}

}  // namespace

void DeleteGroceryItems() {
  ClrScr();
  DeleteMarks marks{};
  ItemCount = 0;
  double total = 0.0;
  LoadListFile(ListFileName, total, ItemCount, LoadFailed);
  if (LoadFailed != 0) return;
  if (!MayRewriteListFile()) return;
  OpenItemFormWindow(DeleteHeading, "[Delete Items From Grocery List]");
  for (int i = 1; i <= ItemCount; ++i)
    marks[static_cast<std::size_t>(i)] = " ";
  SetFieldColors(Yellow, White, ' ', 1);
  const bool quit = PagedItemForm(ItemCount, [&marks](int line, int row) {
    WriteFieldBrackets(MarkColumn, row, 1);
    WriteTableItemRow(row, line);
    DefineField(MarkColumn, row, 1, TrimOnLeaving, marks[static_cast<std::size_t>(line)], 'D');
  });
  if (!quit) SaveListFile(UnmarkedLines(marks));
  CloseWindow();
  ClrScr();
}

}  // namespace grocer
