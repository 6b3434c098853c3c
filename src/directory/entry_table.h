// The directory itself: a fixed table of entries in static storage.
#ifndef TELDIR_DIRECTORY_ENTRY_TABLE_H
#define TELDIR_DIRECTORY_ENTRY_TABLE_H

#include <cstdint>

/// The width of an entry's name field, its terminating zero included.
constexpr int NAME_SIZE = 30;

/// The number of slots in the table; slot 0 is never used, so at most 399 entries are held.
constexpr int TABLE_SLOTS = 400;

/// The most characters a number takes in decimal, as -2147483648 does.
constexpr int WIDEST_NUMBER = 11;

/// One directory entry: a telephone number and a zero-terminated one-word name.
struct entry {
  int32_t tel;
  char name[NAME_SIZE];
};

/// The entries held, in slots 1 to the current count without gaps, in the order they were added.
/// It is read directly, and changed only through store_entry and remove_entry, which keep what
/// the scans and the listing hold beside it in step.
extern const entry (&entry_table)[TABLE_SLOTS];

/// A slot's number in decimal and the length of its name, as the listing writes them.
struct entry_text {
  char number[WIDEST_NUMBER];  ///< the digits, with a leading minus sign when negative
  uint8_t number_size;         ///< how many bytes of number are used
  uint8_t name_size;           ///< the length of the name, up to its terminating zero
};

/// Puts e in slot (1 to TABLE_SLOTS - 1), along with what the scans and the listing keep of it.
void store_entry(int slot, const entry& e);

/// Returns the text of the entry last stored in slot, moved along with it by remove_entry.
const entry_text& text_of(int slot);

/// Returns the lowest slot from 1 to count whose number equals tel, or -1 when there is none.
int find_entry(int32_t tel, int count);

/// Returns the lowest slot above after, up to count, whose number equals tel, or -1 when there
/// is none.
int find_next_entry(int32_t tel, int after, int count);

/// Returns the lowest slot above after, up to count, whose name equals name, a zero-terminated
/// name that fits the field, or -1 when there is none.
int find_next_name(const char* name, int after, int count);

/// Removes the entry in slot (1 to count), moving the later entries down one slot in order, and
/// returns count - 1.
int remove_entry(int slot, int count);

#endif
