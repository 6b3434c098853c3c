#include "directory/entry_table.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace {

// The table itself, which only this file changes.
entry slots[TABLE_SLOTS];

// Sessions spend much of their time scanning the table, so the scans read packed copies of the
// keys rather than the entries themselves: each slot's number, and the first four bytes of its
// name, which tell nearly all names apart. They test BLOCK keys at a time with one branch; a
// block without a match, by far the most common case, then costs one test. The arrays have room
// for a whole block past the last slot, so that every block can be read in full: keys above the
// count are stale, and never taken for a match.
constexpr int BLOCK = 16;
uint32_t tel_keys[TABLE_SLOTS + BLOCK];
uint32_t name_keys[TABLE_SLOTS + BLOCK];

// The texts of the listing are kept too: converting every number again for each listing would
// cost more than all the rest of it.
entry_text entry_texts[TABLE_SLOTS];

// Returns the first four bytes of name, up to its terminating zero, as one key; zero fills the
// key after a shorter name.
uint32_t name_key(const char* name) {
  uint32_t key = 0;
  for (int i = 0; i < 4 && name[i] != '\0'; ++i) {
    key |= uint32_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return key;
}

// Tells whether any of the BLOCK keys from keys[start] on equals key.
bool block_has(const uint32_t* keys, int start, uint32_t key) {
  // The compares are joined with a bitwise or into an unsigned, with no branch between them,
  // so that the compiler makes vector compares of them: a short-circuit || tests them one by
  // one, and GCC leaves a bool's or unvectorised.
  unsigned hits = 0;
  for (int i = 0; i < BLOCK; ++i) hits |= static_cast<unsigned>(keys[start + i] == key);
  return hits != 0;
}

// Returns the lowest slot above after, up to count, whose key is key and which accepts takes
// as well, or -1 when there is none.
template <typename Accept>
int find_next_key(const uint32_t* keys, uint32_t key, int after, int count, Accept accepts) {
  for (int start = after + 1; start <= count; start += BLOCK) {
    if (!block_has(keys, start, key)) continue;
    for (int slot = start; slot < start + BLOCK && slot <= count; ++slot) {
      if (keys[slot] == key && accepts(slot)) return slot;
    }
  }
  return -1;
}

}  // namespace

const entry (&entry_table)[TABLE_SLOTS] = slots;

void store_entry(int slot, const entry& e) {
  slots[slot] = e;
  tel_keys[slot] = static_cast<uint32_t>(e.tel);
  name_keys[slot] = name_key(e.name);
  entry_text& text = entry_texts[slot];
  text.number_size = static_cast<uint8_t>(
      std::to_chars(text.number, text.number + WIDEST_NUMBER, e.tel).ptr - text.number);
  text.name_size = static_cast<uint8_t>(std::find(e.name, e.name + NAME_SIZE, '\0') - e.name);
}

const entry_text& text_of(int slot) { return entry_texts[slot]; }

int find_entry(int32_t tel, int count) { return find_next_entry(tel, 0, count); }

int find_next_entry(int32_t tel, int after, int count) {
  return find_next_key(tel_keys, static_cast<uint32_t>(tel), after, count,
                       [](int /*slot*/) { return true; });
}

int find_next_name(const char* name, int after, int count) {
  // Two names are equal when their bytes agree up to and including the terminating zero of
  // either, so the key's zero ends the comparison.
  const size_t length = std::strlen(name) + 1;
  return find_next_key(name_keys, name_key(name), after, count,
                       [&](int slot) { return std::memcmp(slots[slot].name, name, length) == 0; });
}

int remove_entry(int slot, int count) {
  // One block move for each array: copying entry by entry is several times slower on a full
  // table.
  const auto later = static_cast<size_t>(count - slot);
  std::memmove(slots + slot, slots + slot + 1, later * sizeof(entry));
  std::memmove(tel_keys + slot, tel_keys + slot + 1, later * sizeof(uint32_t));
  std::memmove(name_keys + slot, name_keys + slot + 1, later * sizeof(uint32_t));
  std::memmove(entry_texts + slot, entry_texts + slot + 1, later * sizeof(entry_text));
  return count - 1;
}
