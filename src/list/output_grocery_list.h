// Menu option 4: the current grocery list on the screen, 20 lines a page with the grand
// total, or printed under centred food-group headings with a title block on every page.
#pragma once

#include <string>

namespace grocer {

void OutputGroceryList();
// Also the first step of adding items; leaves the number of lines in ListLineCount.
void ShowGroceryList(const std::string& name);
void PrintGroceryList(const std::string& name);

}  // namespace grocer
