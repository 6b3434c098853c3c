#include "directory/entry_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds the given entries in slots 1 to their count and returns the count.
int hold(std::initializer_list<entry> entries) {
  int count = 0;
  for (const entry& e : entries) entry_table[++count] = e;
  return count;
}

// The names held in slots 1 to count, joined by spaces.
std::string names(int count) {
  std::string joined;
  for (int slot = 1; slot <= count; ++slot) {
    if (slot > 1) joined += ' ';
    joined += entry_table[slot].name;
  }
  return joined;
}

TEST(FindEntry, FindsNothingInAnEmptyTable) {
  hold({{0, "Zero"}, {5, "Five"}});  // left above the count, as removals leave them
  for (const int32_t tel : {0, 5, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(find_entry(tel, 0), -1);
}

TEST(FindEntry, ReturnsTheLowestSlotWithTheNumber) {
  const int count = hold({{7, "A"}, {5, "B"}, {5, "C"}, {INT32_MIN, "D"}});
  EXPECT_EQ(find_entry(7, count), 1);
  EXPECT_EQ(find_entry(5, count), 2);
  EXPECT_EQ(find_entry(INT32_MIN, count), 4);
  EXPECT_EQ(find_entry(6, count), -1);
  EXPECT_EQ(find_entry(INT32_MAX, count), -1);
}

TEST(FindEntry, NeverLooksAboveTheCount) {
  const int count = hold({{1, "A"}, {2, "B"}, {3, "C"}});
  EXPECT_EQ(find_entry(3, count - 1), -1);
}

struct removal_case {
  int slot;
  const char* left;
};

TEST(RemoveEntry, ClosesUpBehindTheRemovedEntry) {
  const removal_case cases[] = {{1, "B C D"}, {2, "A C D"}, {3, "A B D"}, {4, "A B C"}};
  for (const removal_case& c : cases) {
    const int count = hold({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    ASSERT_EQ(remove_entry(c.slot, count), 3) << "slot " << c.slot;
    EXPECT_EQ(names(3), c.left) << "slot " << c.slot;
    EXPECT_EQ(find_entry(4, 3), c.slot == 4 ? -1 : 3) << "slot " << c.slot;
  }
}

TEST(RemoveEntry, RemovingTheOnlyEntryLeavesNone) {
  const int count = hold({{9, "Solo"}});
  EXPECT_EQ(remove_entry(1, count), 0);
  EXPECT_EQ(find_entry(9, 0), -1);
}

}  // namespace
