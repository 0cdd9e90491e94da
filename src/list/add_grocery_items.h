// Menu option 3: the current grocery list shown, then the whole price database in the
// form of option 1 with the list's quantities filled in.
#pragma once

namespace grocer {

// F1 rebuilds the list in database order at the database's prices; Esc leaves it
// alone. A missing list returns after its error screen.
void AddGroceryItems();

}  // namespace grocer
