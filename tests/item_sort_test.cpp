/*
 * Fills the global item table with named records, sorts or partitions a range of it, and reads
 * back where each record went. FillTable must come first, since it sets the count, the sort keys
 * and the prices that serve as position tags; StartingPositions then lists those tags in table
 * order. The expected orders also pin down how equal keys move, which depends on the partition
 * taking the first record of the range as its pivot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_sort.h"
#include "scenario.h"
#include "tables.h"

namespace grocer {
namespace {

struct Names {
  std::string group;
  std::string item;
};

class ItemSortTest : public testing::HeadlessFixture {
 protected:
  // Records 1 to n with padded names; each record's price is its starting position, so
  // the result shows where every record went.
  static void FillTable(const std::vector<Names>& names) {
    Program.ItemCount = static_cast<int>(names.size());
    // Records are numbered from 1, while the vector starts at 0.
    for (int i = 1; i <= Program.ItemCount; ++i) {
      const Names& name = names[static_cast<std::size_t>(i - 1)];
      ItemRecord& record = Program.ItemTable[i];
      record.FoodGroup = PadName(name.group);
      record.FoodItem = PadName(name.item);
      record.UnitPrice = i;
      // Both names are padded, so the item name starts at the same offset in every key and the
      // group decides first.
      record.SortKey = record.FoodGroup + record.FoodItem;
    }
  }
  static std::vector<int> StartingPositions() {
    std::vector<int> positions;
    // Covers the whole table rather than the sorted range, so a record moved outside lo to hi
    // shows up too.
    for (int i = 1; i <= Program.ItemCount; ++i)
      positions.push_back(static_cast<int>(Program.ItemTable[i].UnitPrice));
    return positions;
  }
};

TEST_F(ItemSortTest, OrderOfTheRecords) {
  struct Case {
    const char* what;
    std::vector<Names> names;
    int lo;
    int hi;
    std::vector<int> result;
  };
  for (const Case& c : {
           // A result lists the starting position of the record now in each place: M, A, Z becomes
           // {2, 1, 3} because A began second. Equal keys may swap, so the sort is not stable.
           // Byte 0x82 is 130 and must follow "z" at 122, which holds only if bytes compare as
           // unsigned. Its literal is split before "clair" because the hex escape would otherwise
           // take in the "c".
           Case{"empty range", {{"B", "x"}, {"A", "x"}}, 1, 0, {1, 2}},
           Case{"one record", {{"B", "x"}, {"A", "x"}}, 1, 1, {1, 2}},
           Case{"pivot in the middle", {{"M", "x"}, {"A", "x"}, {"Z", "x"}}, 1, 3, {2, 1, 3}},
           Case{"two equal keys change places", {{"B", "x"}, {"B", "x"}}, 1, 2, {2, 1}},
           Case{
               "ties end left of the pivot", {{"B", "x"}, {"B", "x"}, {"A", "x"}}, 1, 3, {3, 2, 1}},
           Case{
               "capitals before small letters", {{"apples", "x"}, {"Zucchini", "x"}}, 1, 2, {2, 1}},
           Case{"blank before digits before letters",
                {{"Dairy", "a"}, {"Dairy", "1"}, {"Dairy", ""}},
                1,
                3,
                {3, 2, 1}},
           Case{"a group before the longer names it begins",
                {{"Dairyland", "Butter"}, {"Dairy Products", "Cheese"}, {"Dairy", "Milk"}},
                1,
                3,
                {3, 2, 1}},
           Case{"bytes above 127 after small letters",
                {{"\x82"
                  "clair",
                  "x"},
                 {"zebra", "x"}},
                1,
                2,
                {2, 1}},
           Case{"item name within a group",
                {{"Meat", "Steak"}, {"Bakery", "Rolls"}, {"Meat", "Bacon"}},
                1,
                3,
                {2, 3, 1}},
           Case{"only the range is sorted", {{"C", "x"}, {"B", "x"}, {"A", "x"}}, 2, 3, {1, 3, 2}},
       }) {
    FillTable(c.names);
    SortItemTable(c.lo, c.hi);
    EXPECT_EQ(StartingPositions(), c.result) << c.what;
  }
}

TEST_F(ItemSortTest, RecordsMoveWhole) {
  FillTable({{"Meat", "Steak"}, {"Bakery", "Rolls"}});
  // Replaces the position tag with a fraction, so a price left behind or cut to a whole number
  // would be noticed.
  Program.ItemTable[1].UnitPrice = 7.5;
  SortItemTable(1, 2);
  EXPECT_EQ(Program.ItemTable[2].FoodGroup, PadName("Meat"));
  EXPECT_EQ(Program.ItemTable[2].FoodItem, PadName("Steak"));
  EXPECT_EQ(Program.ItemTable[2].SortKey, PadName("Meat") + PadName("Steak"));
  EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 7.5);
}

TEST_F(ItemSortTest, PivotEndsInItsFinalPlace) {
  FillTable({{"M", "x"}, {"A", "x"}, {"Z", "x"}});
  // Zero lies outside the range 1 to 3, so the 2 expected below can only come from the call.
  int split = 0;
  PartitionItems(1, 3, split);
  EXPECT_EQ(split, 2);
  // Tag 1 belongs to M, the first record: A goes before it and Z stays behind.
  EXPECT_DOUBLE_EQ(Program.ItemTable[2].UnitPrice, 1.0);
}

TEST_F(ItemSortTest, SortedTableOf180StaysAndNestsAsDeepAsItsRecords) {
  std::vector<Names> names;
  for (const auto& item : testing::NumberedItems(MaxItems))
    names.push_back({item.group, item.item});
  FillTable(names);
  std::vector<int> unchanged;
  for (int i = 1; i <= MaxItems; ++i)
    unchanged.push_back(i);
  // The names are expected to be in order already, so each tag must still equal its place
  // afterwards.
  SortItemTable(1, MaxItems);
  EXPECT_EQ(StartingPositions(), unchanged);
  // Every partition of sorted records splits off just its pivot, at the front, so the
  // sort nests once per record: MaxItems deep.
  for (int lo = 1; lo < MaxItems; ++lo) {
    int split = 0;
    // Each call takes the range left once the records before lo are split off: 1 to MaxItems, then
    // 2 to MaxItems, down to the last two.
    PartitionItems(lo, MaxItems, split);
    EXPECT_EQ(split, lo);
  }
  // Partitioning sorted records must not disturb them either, or the later splits would have been
  // measured on a different order.
  EXPECT_EQ(StartingPositions(), unchanged);
}

}  // namespace
}  // namespace grocer
