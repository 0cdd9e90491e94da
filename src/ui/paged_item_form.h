// The page loop of the list and database forms: rows of 20 a page in the current text
// window, each row drawn and given its fields by the caller, PgUp and PgDn between pages,
// F1 to finish and Esc to quit. Texts bound to the fields live with the caller, so they
// survive page changes.
#pragma once

#include <functional>

namespace grocer {

inline constexpr int PageRows = 20;

// Draws row `row` (1 to PageRows) of the page for item `item` and defines its fields.
using DrawItemRow = std::function<void(int item, int row)>;

// Runs the form over items 1 to count; returns Quit: false when the user finished with
// F1, true after Esc. A form without rows waits for F1 or Esc and always returns true,
// so that nothing is saved from it. The caller sets the field colours beforehand.
bool PagedItemForm(int count, const DrawItemRow& drawRow);

}  // namespace grocer
