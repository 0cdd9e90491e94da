// Grocery list fixtures, and reading the rows of the paged item forms.
#pragma once

#include <string>
#include <vector>

#include "console.h"

namespace grocer::testing {

struct ListEntry {
  std::string group;
  std::string item;
  double price;
  double quantity;
};
// List file bytes for the entries, names padded to 20.
std::string ListFileBytes(const std::vector<ListEntry>& entries);

// The text area of the item forms' window, whose frame is (12, 2)-(66, 23).
inline constexpr Rect ItemFormArea{.left = 13, .top = 3, .right = 65, .bottom = 22};
// The item numbers on the rows of a form page (window columns 10-15), top to bottom.
std::vector<int> ItemNumbersOnPage(const std::vector<std::string>& area);

}  // namespace grocer::testing
