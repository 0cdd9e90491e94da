/*
 * Runs the paged form in which the user marks rows for deletion, and decides which marks count.
 */
#include "delete_marks.h"

#include "colors.h"
#include "fields.h"
#include "form_lines.h"

namespace grocer {

namespace {
constexpr int MarkColumn = 6;
}  // namespace

bool EditDeleteMarks(int count, DeleteMarks& marks, const DrawItemRow& drawRow) {
  // The marks need their size before the form starts, as marks[item] throws for a row outside it.
  marks.Reset(count);
  SetFieldColors(Yellow, White, ' ', EscapeMode::EndsForm);
  return PagedItemForm(count, [&marks, &drawRow](int item, int row) {
    const Position field{.col = MarkColumn, .row = row};
    WriteFieldBrackets(field, 1);
    drawRow(item, row);
    DefineField(field, 1, FieldMode::TrimmedOnLeaving, marks[item], FieldType::DeleteMark);
  });
}

bool IsMarkedForDeletion(std::string_view mark) {
  return mark == "D" || mark == "d";
}

}  // namespace grocer
