#include "list_scenario.h"

#include "list_file.h"
#include "tables.h"

namespace grocer::testing {

std::string ListFileBytes(const std::vector<ListEntry>& entries) {
  std::string bytes;
  for (const ListEntry& e : entries)
    bytes += ListLine({PadName(e.group), PadName(e.item), e.price, e.quantity});
  return bytes;
}

std::vector<int> ItemNumbersOnPage(const std::vector<std::string>& area) {
  std::vector<int> numbers;
  for (const std::string& row : area) {
    if (row.size() < 15) continue;
    const std::string number = row.substr(9, 6);
    if (number.find_first_not_of(' ') != std::string::npos) numbers.push_back(std::stoi(number));
  }
  return numbers;
}

}  // namespace grocer::testing
