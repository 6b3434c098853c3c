#include "directory/entry_table.h"

#include <gtest/gtest.h>

#include <cstring>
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

// The scans test several slots at a time, so every count and every place of a match around
// those blocks is tried, with the slots not matching filled by numbers and names that come close.
TEST(FindNextEntry, FindsEveryMatchInOrderWhereverItLies) {
  for (int count = 0; count <= 11; ++count) {
    for (int first = 1; first <= count; ++first) {
      for (int second = first + 1; second <= count + 1; ++second) {
        for (int slot = 1; slot <= count; ++slot) entry_table[slot] = {1000 + slot, "x"};
        entry_table[first].tel = 7;
        if (second <= count) entry_table[second].tel = 7;
        entry_table[count + 1].tel = 7;  // beyond the count, so never found
        const std::string where = "count " + std::to_string(count) + " at " +
                                  std::to_string(first) + ", " + std::to_string(second);
        EXPECT_EQ(find_entry(7, count), first) << where;
        EXPECT_EQ(find_next_entry(7, 0, count), first) << where;
        EXPECT_EQ(find_next_entry(7, first, count), second <= count ? second : -1) << where;
        EXPECT_EQ(find_next_entry(7, count, count), -1) << where;
      }
    }
  }
}

TEST(FindNextName, FindsEveryMatchInOrderWhereverItLies) {
  for (int count = 0; count <= 11; ++count) {
    for (int first = 1; first <= count; ++first) {
      for (int second = first + 1; second <= count + 1; ++second) {
        // Every other name starts like the key, so only the whole comparison tells them apart.
        for (int slot = 1; slot <= count; ++slot) entry_table[slot] = {slot, "Anna"};
        std::strcpy(entry_table[first].name, "Ann");
        if (second <= count) std::strcpy(entry_table[second].name, "Ann");
        std::strcpy(entry_table[count + 1].name, "Ann");
        const std::string where = "count " + std::to_string(count) + " at " +
                                  std::to_string(first) + ", " + std::to_string(second);
        EXPECT_EQ(find_next_name("Ann", 0, count), first) << where;
        EXPECT_EQ(find_next_name("Ann", first, count), second <= count ? second : -1) << where;
        int anna = 1;
        while (anna == first || anna == second) ++anna;
        EXPECT_EQ(find_next_name("Anna", 0, count), anna <= count ? anna : -1) << where;
      }
    }
  }
}

TEST(FindNextName, ComparesWholeNamesUpToTheirEnd) {
  const entry held[] = {
      {1, "Ann"}, {2, "Anne"}, {3, "An"}, {4, "ann"}, {5, {'A', 'n', 'n', 0, 'x'}}};
  const int count = hold({held[0], held[1], held[2], held[3], held[4]});
  EXPECT_EQ(find_next_name("Ann", 0, count), 1);
  EXPECT_EQ(find_next_name("Ann", 1, count), 5);  // what follows a name's zero is not its name
  EXPECT_EQ(find_next_name("Anne", 0, count), 2);
  EXPECT_EQ(find_next_name("An", 0, count), 3);
  EXPECT_EQ(find_next_name("A", 0, count), -1);
  EXPECT_EQ(find_next_name("", 0, count), -1);
  EXPECT_EQ(find_next_name("ann", 0, count), 4);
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
