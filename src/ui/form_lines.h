// Screen pieces shared by the paged item forms: the key line under the window, the
// brackets around a field, and the numbered row of an ItemTable record.
#pragma once

#include <string_view>

#include "console.h"

namespace grocer {

// The keys of the paged forms; the up and down arrows follow on the key line.
inline constexpr std::string_view PagedFormKeys =
    "F1 - Done    PgUp - Previous Page   PgDn - Next Page    ESC - Quit    Move - ";

// At (1, 24): keys, the up and down arrows (codes 24 and 25), a line end.
void WriteKeyLine(std::string_view keys = PagedFormKeys);
// The heading at (1, 1) and the key line in black on cyan, then the form's window with
// its frame from (12, 2) to (66, 23) in white on cyan, its inside white on black.
void OpenItemFormWindow(std::string_view heading, std::string_view title);
// "[", width blanks, "]" around the field that starts at field.
void WriteFieldBrackets(Position field, int width);
// At (10, row): the number of ItemTable record item ending in column 15, ". ", the
// record's name, eight blanks and its price with two decimals. Its arguments are those of
// a DrawItemRow, so that a form over the table can draw its rows with it.
void WriteTableItemRow(int item, int row);

}  // namespace grocer
