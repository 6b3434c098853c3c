#include "console/dialogues.h"

#include <cstring>

#include "console/console_io.h"
#include "directory/entry_table.h"

namespace {

constexpr std::string_view NOT_A_NUMBER = "***not a number***\n";
constexpr std::string_view OUT_OF_RANGE = "***number out of range***\n";
constexpr std::string_view NAME_TOO_LONG = "***name too long***\n";
constexpr std::string_view DIRECTORY_FULL = "***directory full***\n";

// Writes prompt and reads a name that must fit an entry's field; false when there is none.
bool ask_name(std::string_view prompt, char (&name)[NAME_SIZE]) {
  write_text(prompt);
  const read_status status = read_word(name, sizeof name);
  if (status == read_status::too_long) write_text(NAME_TOO_LONG);
  return status == read_status::ok;
}

}  // namespace

bool ask_number(std::string_view prompt, int32_t* target) {
  write_text(prompt);
  const read_status status = read_number(target);
  if (status == read_status::not_a_number) write_text(NOT_A_NUMBER);
  if (status == read_status::out_of_range) write_text(OUT_OF_RANGE);
  return status == read_status::ok;
}

int insert_entry(int count) {
  // The answers are read in full even when there is no room, so that answers typed ahead are
  // not taken for menu choices.
  entry added{};
  if (!ask_number("input telnum", &added.tel) || !ask_name("input name", added.name)) {
    return count;
  }
  if (count + 1 >= TABLE_SLOTS) {
    write_text(DIRECTORY_FULL);
    return count;
  }
  entry_table[count + 1] = added;
  return count + 1;
}

void display_all(int count) {
  for (int slot = 1; slot <= count; ++slot) {
    write_text("\n teldnumber:");
    write_number(entry_table[slot].tel);
    write_text(" name: ");
    write_text(entry_table[slot].name);
    write_text("\n ****************\n");
  }
}

void update_entry(int slot) {
  entry changed{};
  if (ask_number("input new teldnum", &changed.tel) && ask_name("input new name", changed.name)) {
    entry_table[slot] = changed;
  }
}

void search_entries(int count) {
  write_text("serach by name press n or serach by tel press t");
  char choice = 0;
  if (read_char(&choice) != read_status::ok) return;
  bool found = false;
  if (choice == 'n') {
    write_text("input name ");
    char name[NAME_SIZE];
    const read_status status = read_word(name, sizeof name);
    if (status == read_status::end) return;
    // A word too long for the field cannot be the name of any entry.
    for (int slot = 1; status == read_status::ok && slot <= count; ++slot) {
      if (std::strcmp(entry_table[slot].name, name) == 0) {
        write_text("\n tel=");
        write_number(entry_table[slot].tel);
        found = true;
      }
    }
    if (!found) write_text("\n no find");
    return;
  }
  int32_t tel = 0;
  if (!ask_number("input number ", &tel)) return;
  for (int slot = 1; slot <= count; ++slot) {
    if (entry_table[slot].tel == tel) {
      write_text("\n name=");
      write_text(entry_table[slot].name);
      found = true;
    }
  }
  if (!found) write_text("no find");
}
