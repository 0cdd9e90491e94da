#include "item_sort.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "tables.h"

namespace grocer {

namespace {

struct SortState {
  int Depth = 0;
  int DeepestDepth = 0;
};

SortState Sorting;

// Counts one level of SortItemTable nesting for as long as it lives.
class SortLevel {
 public:
  SortLevel() {
    if (Sorting.Depth == 0) Sorting.DeepestDepth = 0;
    Sorting.DeepestDepth = std::max(Sorting.DeepestDepth, ++Sorting.Depth);
  }
  ~SortLevel() { --Sorting.Depth; }
  SortLevel(const SortLevel&) = delete;
  SortLevel& operator=(const SortLevel&) = delete;
};

ItemRecord& Record(int index) {
  return ItemTable[static_cast<std::size_t>(index)];
}

// string_view compares through char_traits<char>, which orders bytes as unsigned char.
int CompareKeys(std::string_view a, std::string_view b) {
  return a.compare(b);
}

bool KeyGreater(int index, int pivot) {
  return CompareKeys(Record(index).SortKey, Record(pivot).SortKey) > 0;
}

}  // namespace

void SortItemTable(int lo, int hi) {
  const SortLevel level;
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

int SortDepthReached() {
  return Sorting.DeepestDepth;
}

}  // namespace grocer
