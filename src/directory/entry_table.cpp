#include "directory/entry_table.h"

#include <cstddef>
#include <cstring>

entry entry_table[TABLE_SLOTS];

namespace {

// The scans test four slots at a time with a single branch: a block without a match, by far the
// most common case, then costs one test instead of four. Sessions spend most of their time in
// these scans. The comparisons are joined with & rather than &&, which would branch on each.
constexpr int BLOCK = 4;

// NOLINTBEGIN(readability-implicit-bool-conversion): & on bools is meant, as said above.

// Tells whether none of the BLOCK entries from block on has the number tel.
bool block_lacks_number(const entry* block, int32_t tel) {
  return (block[0].tel != tel) & (block[1].tel != tel) & (block[2].tel != tel) &
         (block[3].tel != tel);
}

// Tells whether none of the BLOCK entries from block on has a name that starts with first.
bool block_lacks_first_byte(const entry* block, char first) {
  return (block[0].name[0] != first) & (block[1].name[0] != first) & (block[2].name[0] != first) &
         (block[3].name[0] != first);
}

// NOLINTEND(readability-implicit-bool-conversion)

}  // namespace

int find_entry(int32_t tel, int count) { return find_next_entry(tel, 0, count); }

int find_next_entry(int32_t tel, int after, int count) {
  for (int slot = after + 1; slot <= count; ++slot) {
    while (slot + BLOCK - 1 <= count && block_lacks_number(entry_table + slot, tel)) {
      slot += BLOCK;
    }
    if (slot <= count && entry_table[slot].tel == tel) return slot;
  }
  return -1;
}

int find_next_name(const char* name, int after, int count) {
  // Two names are equal when their bytes agree up to and including the terminating zero of
  // either; the first byte alone already tells most names apart.
  const size_t length = std::strlen(name) + 1;
  const char first = name[0];
  for (int slot = after + 1; slot <= count; ++slot) {
    while (slot + BLOCK - 1 <= count && block_lacks_first_byte(entry_table + slot, first)) {
      slot += BLOCK;
    }
    if (slot > count) break;
    const char* held = entry_table[slot].name;
    if (held[0] == first && std::memcmp(held, name, length) == 0) return slot;
  }
  return -1;
}

int remove_entry(int slot, int count) {
  // One block move: copying entry by entry is several times slower on a full table.
  std::memmove(entry_table + slot, entry_table + slot + 1,
               static_cast<size_t>(count - slot) * sizeof(entry));
  return count - 1;
}
