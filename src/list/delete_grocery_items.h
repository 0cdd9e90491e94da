// Menu option 2: lines of the current grocery list marked "D" and removed.
#pragma once

namespace grocer {

// F1 rewrites the list without the marked lines; Esc leaves it alone. A missing list
// returns after its error screen. The screen is left clear.
void DeleteGroceryItems();

}  // namespace grocer
