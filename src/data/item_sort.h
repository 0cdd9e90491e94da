// Sorting the item table by SortKey: a recursive quicksort around the first record of
// each range. Its exact steps fix the order in which records with equal keys are saved.
#pragma once

namespace grocer {

// Sorts ItemTable records lo to hi (1-based) into ascending SortKey order, keys compared
// as unsigned bytes (blank < digits < capitals < small letters; a prefix sorts first).
// A range of no record or one record is left as it is.
void SortItemTable(int lo, int hi);
// Rearranges records lo to hi (lo < hi) around the record at lo and returns in split its
// final place: keys not greater than its key before it, greater ones after it.
void PartitionItems(int lo, int hi, int& split);

}  // namespace grocer
