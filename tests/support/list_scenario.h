// Grocery list fixtures.
#pragma once

#include <string>
#include <vector>

namespace grocer::testing {

struct ListEntry {
  std::string group;
  std::string item;
  double price;
  double quantity;
};
// List file bytes for the entries, names padded to 20.
std::string ListFileBytes(const std::vector<ListEntry>& entries);

}  // namespace grocer::testing
