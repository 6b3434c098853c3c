// The directory itself: a fixed table of entries in static storage.
#ifndef TELDIR_DIRECTORY_ENTRY_TABLE_H
#define TELDIR_DIRECTORY_ENTRY_TABLE_H

#include <cstdint>

/// The width of an entry's name field, its terminating zero included.
constexpr int NAME_SIZE = 30;

/// The number of slots in the table; slot 0 is never used, so at most 399 entries are held.
constexpr int TABLE_SLOTS = 400;

/// One directory entry: a telephone number and a zero-terminated one-word name.
struct entry {
  int32_t tel;
  char name[NAME_SIZE];
};

/// The entries held, in slots 1 to the current count without gaps, in the order they were added.
extern entry entry_table[TABLE_SLOTS];

/// Returns the lowest slot from 1 to count whose number equals tel, or -1 when there is none.
int find_entry(int32_t tel, int count);

/// Returns the lowest slot above after, up to count, whose number equals tel, or -1 when there
/// is none.
int find_next_entry(int32_t tel, int after, int count);

/// Returns the lowest slot above after, up to count, whose name equals the zero-terminated
/// name, or -1 when there is none.
int find_next_name(const char* name, int after, int count);

/// Removes the entry in slot (1 to count), moving the later entries down one slot in order, and
/// returns count - 1.
int remove_entry(int slot, int count);

#endif
