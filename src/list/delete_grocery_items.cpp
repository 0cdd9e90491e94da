/*
 * Loads the current list, lets the user mark its lines by index, and saves the unmarked ones as
 * the new list. A failed or partial load returns before the form opens, so the list is not
 * rewritten from it.
 */
#include "delete_grocery_items.h"

#include <string>
#include <string_view>
#include <vector>

#include "crt.h"
#include "delete_marks.h"
#include "error_screen.h"
#include "form_lines.h"
#include "list_file.h"
#include "list_forms.h"
#include "paged_item_form.h"
#include "popup_windows.h"
#include "tables.h"

namespace grocer {

namespace {

std::vector<ListLineRecord> UnmarkedLines(const DeleteMarks& marks) {
  std::vector<ListLineRecord> lines;
  for (int i = 1; i <= Program.ItemCount; ++i)
    if (!IsMarkedForDeletion(marks[i])) lines.push_back(LoadedListLine(i));
  return lines;
}

}  // namespace

void DeleteGroceryItems() {
  ClrScr();
  const ListFileLoad load = LoadListFile(Program.ListFileName);
  // The list borrows the database's item count here: the form and UnmarkedLines both run to it, so
  // marks and lines share one index.
  Program.ItemCount = load.Count;
  ReportListFileLoad(load.Outcome, Program.ListFileName);
  if (Program.LoadFailed) return;
  if (!MayRewriteListFile()) return;
  OpenItemFormWindow(DeleteMarksHeading, "[Delete Items From Grocery List]");
  DeleteMarks marks;
  const bool quit = EditDeleteMarks(Program.ItemCount, marks, WriteTableItemRow);
  CloseWindow();
  if (!quit) SaveListReporting(UnmarkedLines(marks));
  ClrScr();
}

}  // namespace grocer
