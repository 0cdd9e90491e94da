#include "delete_data_items.h"

#include <string>
#include <string_view>

#include "crt.h"
#include "data_file.h"
#include "delete_marks.h"
#include "error_screen.h"
#include "form_lines.h"
#include "numbers.h"
#include "paged_item_form.h"
#include "save_database.h"
#include "tables.h"
#include "windows.h"

namespace grocer {

namespace {

void WriteDatabaseItemRow(int item, int row) {
  const ItemRecord& record = Program.ItemTable[item];
  WriteItemRow(row, item, record.FoodItem, FixedText(record.UnitPrice, 5, 2));
}

}  // namespace

void DeleteDataItems() {
  ClrScr();
  Program.ItemCount = 0;
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  if (!MayRewriteDataFile()) return;
  OpenItemFormWindow(DeleteMarksHeading, "[Delete Items From Database]");
  DeleteMarks deleteMark;
  const bool quit = EditDeleteMarks(Program.ItemCount, deleteMark, WriteDatabaseItemRow);
  CloseWindow();
  if (!quit) {
    SaveDataFileReporting([&deleteMark](int i) { return IsMarkedForDeletion(deleteMark[i]); });
  }
  ClrScr();
}

}  // namespace grocer
