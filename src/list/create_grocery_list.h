// Menu option 1: a new grocery list for the current date, typed as quantities over the
// whole price database.
#pragma once

namespace grocer {

// F1 replaces the list file with the items of non-zero quantity; Esc leaves it alone.
// The screen is left clear.
void CreateGroceryList();

}  // namespace grocer
