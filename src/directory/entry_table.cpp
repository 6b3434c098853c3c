#include "directory/entry_table.h"

#include <algorithm>

entry entry_table[TABLE_SLOTS];

int find_entry(int32_t tel, int count) {
  for (int slot = 1; slot <= count; ++slot) {
    if (entry_table[slot].tel == tel) return slot;
  }
  return -1;
}

int remove_entry(int slot, int count) {
  std::copy(entry_table + slot + 1, entry_table + count + 1, entry_table + slot);
  return count - 1;
}
