// The "D to Delete" form of the list and the database: a one-character mark field in
// front of every row; a row goes when its mark is exactly "D" or "d".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "paged_item_form.h"

namespace grocer {

inline constexpr std::string_view DeleteMarksHeading =
    "           D to Delete "
    "       Food Item               "
    " Unit Price              ";

// Indexed 1 to the row count; entry 0 is not used.
using DeleteMarks = std::vector<std::string>;

// Runs the paged form over rows 1 to count in the current window, each drawn by drawRow
// after the brackets of its mark field; marks start as one blank. Returns Quit.
bool EditDeleteMarks(int count, DeleteMarks& marks, const DrawItemRow& drawRow);
bool IsMarkedForDeletion(std::string_view mark);

}  // namespace grocer
