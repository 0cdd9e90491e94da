/*
 * Builds list file contents for tests, one ListLine per entry in the given order; no entries give
 * an empty string.
 */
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

}  // namespace grocer::testing
