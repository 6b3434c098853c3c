#include "directory/entry_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Holds the given entries in slots 1 to their count and returns the count.
int hold(std::initializer_list<entry> entries) {
  int count = 0;
  for (const entry& e : entries) store_entry(++count, e);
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

// The scans test blocks of slots at a time, so every count and every place of a match across
// the first blocks is tried, with the slots not matching filled by numbers and names that come
// close.
constexpr int BLOCKS_COUNT = 35;

// Names a case of the scans: the count, and the slots of the first and the second match.
std::string where(int count, int first, int second) {
  return "count " + std::to_string(count) + ", matches at " + std::to_string(first) + " and " +
         std::to_string(second);
}

TEST(FindNextEntry, FindsEveryMatchInOrderWhereverItLies) {
  for (int count = 0; count <= BLOCKS_COUNT; ++count) {
    for (int first = 1; first <= count; ++first) {
      for (int second = first + 1; second <= count + 1; ++second) {
        for (int slot = 1; slot <= count; ++slot) store_entry(slot, {1000 + slot, "x"});
        store_entry(first, {7, "x"});
        if (second <= count) store_entry(second, {7, "x"});
        store_entry(count + 1, {7, "x"});  // beyond the count, so never found
        SCOPED_TRACE(where(count, first, second));
        EXPECT_EQ(find_entry(7, count), first);
        EXPECT_EQ(find_entry(7, first - 1), -1);  // the first match lies just above that count
        EXPECT_EQ(find_next_entry(7, 0, count), first);
        EXPECT_EQ(find_next_entry(7, first, count), second <= count ? second : -1);
        EXPECT_EQ(find_next_entry(7, count, count), -1);
      }
    }
  }
}

TEST(FindNextName, FindsEveryMatchInOrderWhereverItLies) {
  for (int count = 0; count <= BLOCKS_COUNT; ++count) {
    for (int first = 1; first <= count; ++first) {
      for (int second = first + 1; second <= count + 1; ++second) {
        // Every other name starts like the key, so only the whole comparison tells them apart.
        for (int slot = 1; slot <= count; ++slot) store_entry(slot, {slot, "Annabel"});
        store_entry(first, {first, "Anna"});
        if (second <= count) store_entry(second, {second, "Anna"});
        store_entry(count + 1, {0, "Anna"});
        SCOPED_TRACE(where(count, first, second));
        EXPECT_EQ(find_next_name("Anna", 0, count), first);
        EXPECT_EQ(find_next_name("Anna", first, count), second <= count ? second : -1);
        int other = 1;
        while (other == first || other == second) ++other;
        EXPECT_EQ(find_next_name("Annabel", 0, count), other <= count ? other : -1);
      }
    }
  }
}

TEST(FindNextName, ComparesWholeNamesUpToTheirEnd) {
  const entry held[] = {
      {1, "Ann"},      {2, "Anne"},    {3, "An"}, {4, "ann"}, {5, {'A', 'n', 'n', 0, 'x'}},
      {6, "Annelise"}, {7, "Annelies"}};
  const int count = hold({held[0], held[1], held[2], held[3], held[4], held[5], held[6]});
  EXPECT_EQ(find_next_name("Ann", 0, count), 1);
  EXPECT_EQ(find_next_name("Ann", 1, count), 5);  // what follows a name's zero is not its name
  EXPECT_EQ(find_next_name("Anne", 0, count), 2);
  EXPECT_EQ(find_next_name("An", 0, count), 3);
  EXPECT_EQ(find_next_name("A", 0, count), -1);
  EXPECT_EQ(find_next_name("", 0, count), -1);
  EXPECT_EQ(find_next_name("ann", 0, count), 4);
  EXPECT_EQ(find_next_name("Annelies", 0, count), 7);
  EXPECT_EQ(find_next_name("Anneliese", 0, count), -1);
}

struct removal_case {
  int count;  // of the entries 1 A, 2 B, 3 C and 4 D held
  int slot;
  const char* left;
};

TEST(RemoveEntry, ClosesUpBehindTheRemovedEntry) {
  const removal_case cases[] = {
      {4, 1, "B C D"}, {4, 2, "A C D"}, {4, 3, "A B D"}, {4, 4, "A B C"}, {1, 1, ""}};
  const entry held[] = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
  for (const removal_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " of " << c.count);
    for (int slot = 1; slot <= c.count; ++slot) store_entry(slot, held[slot - 1]);
    const int left = c.count - 1;
    ASSERT_EQ(remove_entry(c.slot, c.count), left);
    EXPECT_EQ(names(left), c.left);
    // The last entry's number moved down with it, unless it was the one removed.
    EXPECT_EQ(find_entry(c.count, left), c.slot == c.count ? -1 : left);
  }
}

TEST(RemoveEntry, MovesEveryKeyAndTextAlongWithItsEntry) {
  const int count = hold({{1, "A"}, {-2147483647 - 1, "Bea"}, {0, "Carl"}, {2147483647, "Dora"}});
  ASSERT_EQ(remove_entry(1, count), 3);
  const std::string numbers[] = {"-2147483648", "0", "2147483647"};
  const std::string kept_names[] = {"Bea", "Carl", "Dora"};
  for (int slot = 1; slot <= 3; ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    const entry_text& text = text_of(slot);
    EXPECT_EQ(std::string(text.number, text.number_size), numbers[slot - 1]);
    EXPECT_EQ(std::string(entry_table[slot].name, text.name_size), kept_names[slot - 1]);
    EXPECT_EQ(find_entry(entry_table[slot].tel, 3), slot);
    EXPECT_EQ(find_next_name(kept_names[slot - 1].c_str(), 0, 3), slot);
  }
  EXPECT_EQ(find_entry(1, 3), -1);
  EXPECT_EQ(find_next_name("A", 0, 3), -1);
}

TEST(StoreEntry, ReplacesWhatWasKeptOfTheSlot) {
  const int count = hold({{123, "Longername"}, {5, "Eve"}});
  store_entry(1, {-45, "Al"});
  const entry_text& text = text_of(1);
  EXPECT_EQ(std::string(text.number, text.number_size), "-45");
  EXPECT_EQ(text.name_size, 2);
  EXPECT_EQ(find_entry(123, count), -1);
  EXPECT_EQ(find_entry(-45, count), 1);
  EXPECT_EQ(find_next_name("Longername", 0, count), -1);
  EXPECT_EQ(find_next_name("Al", 0, count), 1);
}

}  // namespace
