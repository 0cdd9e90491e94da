#include "item_sort.h"

#include <string_view>
#include <utility>

#include "tables.h"

namespace grocer {

namespace {

ItemRecord& Record(int index) {
  return Program.ItemTable[index];
}

// string_view compares through char_traits<char>, which orders bytes as unsigned char.
int CompareKeys(std::string_view a, std::string_view b) {
  return a.compare(b);
}

bool KeyGreater(int index, int pivot) {
  return CompareKeys(Record(index).SortKey, Record(pivot).SortKey) > 0;
}

}  // namespace

// Sorted input, the usual case, splits off one record a level: the recursion nests as
// deep as the table has records, at most MaxItems, each level holding only its bounds.
void SortItemTable(int lo, int hi) {
  if (lo < hi) {
    int split = lo;
    PartitionItems(lo, hi, split);
    SortItemTable(lo, split - 1);
    SortItemTable(split + 1, hi);
  }
}

void PartitionItems(int lo, int hi, int& split) {
  int i = lo;
  int j = hi;
  while (i < j) {
    // The pivot record at lo stops this scan at the latest.
    while (KeyGreater(j, lo))
      --j;
    while (i < j && !KeyGreater(i, lo))
      ++i;
    if (i < j) std::swap(Record(i), Record(j));
  }
  split = j;
  if (split != lo) std::swap(Record(split), Record(lo));
}

}  // namespace grocer
