#include "directory/entry_table.h"

#include <cstddef>
#include <cstring>

entry entry_table[TABLE_SLOTS];

namespace {

// The scans test four slots with one branch: their comparisons do not wait on each other, and a
// block without a match, by far the common case, costs a single test. Sessions spend most of
// their time in these scans. The & on the comparisons' bools is meant, hence the NOLINT.
constexpr int BLOCK = 4;

}  // namespace

int find_entry(int32_t tel, int count) { return find_next_entry(tel, 0, count); }

int find_next_entry(int32_t tel, int after, int count) {
  for (int slot = after + 1; slot <= count; ++slot) {
    const entry* block = entry_table + slot;
    // NOLINTBEGIN(readability-implicit-bool-conversion)
    while (slot + BLOCK - 1 <= count && (block[0].tel != tel) & (block[1].tel != tel) &
                                            (block[2].tel != tel) & (block[3].tel != tel)) {
      // NOLINTEND(readability-implicit-bool-conversion)
      slot += BLOCK;
      block += BLOCK;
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
    const entry* block = entry_table + slot;
    // NOLINTBEGIN(readability-implicit-bool-conversion)
    while (slot + BLOCK - 1 <= count && (block[0].name[0] != first) & (block[1].name[0] != first) &
                                            (block[2].name[0] != first) &
                                            (block[3].name[0] != first)) {
      // NOLINTEND(readability-implicit-bool-conversion)
      slot += BLOCK;
      block += BLOCK;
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
