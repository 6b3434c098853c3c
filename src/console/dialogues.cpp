#include "console/dialogues.h"

#include <algorithm>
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

// Copies text to out and returns the end of the copy.
char* append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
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
  store_entry(count + 1, added);
  return count + 1;
}

void display_all(int count) {
  constexpr std::string_view NUMBER_LABEL = "\n teldnumber:";
  constexpr std::string_view NAME_LABEL = " name: ";
  constexpr std::string_view RULE = "\n ****************\n";
  constexpr size_t LONGEST =
      NUMBER_LABEL.size() + WIDEST_NUMBER + NAME_LABEL.size() + NAME_SIZE + RULE.size();
  // The entries are laid out straight in the output, a few dozen at a time: a long listing is
  // the bulk of a scripted session's output, and one copy of it is far cheaper than two. The
  // number and the name are copied as whole fields, then cut to their length: a copy of a
  // fixed size compiles to a few moves, where one of a varying size is a call.
  constexpr int BATCH = 64;
  for (int first = 1; first <= count; first += BATCH) {
    const int last = std::min(first + BATCH - 1, count);
    char* end = output_room(static_cast<size_t>(last - first + 1) * LONGEST);
    for (int slot = first; slot <= last; ++slot) {
      const entry_text& text = text_of(slot);
      end = append(end, NUMBER_LABEL);
      std::memcpy(end, text.number, WIDEST_NUMBER);
      end += text.number_size;
      end = append(end, NAME_LABEL);
      std::memcpy(end, entry_table[slot].name, NAME_SIZE);
      end += text.name_size;
      end = append(end, RULE);
    }
    output_written(end);
  }
}

void update_entry(int slot) {
  entry changed{};
  if (ask_number("input new teldnum", &changed.tel) && ask_name("input new name", changed.name)) {
    store_entry(slot, changed);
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
    for (int slot = status == read_status::ok ? find_next_name(name, 0, count) : -1; slot != -1;
         slot = find_next_name(name, slot, count)) {
      const entry_text& text = text_of(slot);
      write_text("\n tel=");
      write_text(std::string_view(text.number, text.number_size));
      found = true;
    }
    if (!found) write_text("\n no find");
    return;
  }
  int32_t tel = 0;
  if (!ask_number("input number ", &tel)) return;
  for (int slot = find_next_entry(tel, 0, count); slot != -1;
       slot = find_next_entry(tel, slot, count)) {
    write_text("\n name=");
    write_text(std::string_view(entry_table[slot].name, text_of(slot).name_size));
    found = true;
  }
  if (!found) write_text("no find");
}
