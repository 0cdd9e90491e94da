/*
 * Loads the database afresh, collects one mark per table index in a paged form, and saves what is
 * unmarked.
 */
#include "delete_data_items.h"

#include "crt.h"
#include "data_file.h"
#include "delete_marks.h"
#include "error_screen.h"
#include "form_lines.h"
#include "paged_item_form.h"
#include "popup_windows.h"
#include "save_database.h"
#include "tables.h"

namespace grocer {

void DeleteDataItems() {
  ClrScr();
  Program.ItemCount = 0;
  ReportDataFileLoad(LoadDataFile(), DataFileName);
  // Asked before the form window opens, as a refusal needs the whole screen for its text window.
  if (!MayRewriteDataFile()) return;
  OpenItemFormWindow(DeleteMarksHeading, "[Delete Items From Database]");
  DeleteMarks deleteMark;
  const bool quit = EditDeleteMarks(Program.ItemCount, deleteMark, WriteTableItemRow);
  CloseWindow();
  if (!quit) {
    SaveDataFileReporting([&deleteMark](int i) { return IsMarkedForDeletion(deleteMark[i]); });
  }
  ClrScr();
}

}  // namespace grocer
