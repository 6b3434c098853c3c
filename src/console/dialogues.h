// The dialogues behind the menu's choices.
#ifndef TELDIR_CONSOLE_DIALOGUES_H
#define TELDIR_CONSOLE_DIALOGUES_H

#include <cstdint>
#include <string_view>

/// Writes prompt and reads a number into *target; when the input holds no usable number it
/// returns false, leaving *target as it was, and writes why unless the input has ended.
bool ask_number(std::string_view prompt, int32_t* target);

/// Asks for a number and a name and adds them as a new entry after the last of the count held;
/// returns the new count, which stays count when the answers are refused or the table is full.
int insert_entry(int count);

/// Writes every entry from slot 1 to count, in slot order.
void display_all(int count);

/// Asks for a new number and a new name for the entry in slot and gives it both, or, when
/// either answer is refused, neither.
void update_entry(int slot);

/// Asks whether to search by name or by number, then writes every entry among the count held
/// that matches, in slot order, or says that none does.
void search_entries(int count);

#endif
