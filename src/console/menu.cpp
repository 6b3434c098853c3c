#include "console/menu.h"

#include <cstdint>
#include <string_view>

#include "console/console_io.h"
#include "console/dialogues.h"
#include "directory/entry_table.h"

namespace {

// The count itself, which only main_menu changes.
int held = 0;

constexpr std::string_view MENU =
    "insert : 1\n"
    "update   : 2 \n"
    "delete  :3\n"
    "display  all  :4\n"
    "search  :5\n"
    " exit  from  program :6 \n";

// Asks for a telephone number and returns the slot of the first entry that has it, or -1 when
// the dialogue is over, having said why unless the input has ended.
int ask_entry(std::string_view prompt) {
  int32_t tel = 0;
  if (!ask_number(prompt, &tel)) return -1;
  const int slot = find_entry(tel, held);
  if (slot == -1) write_text("***wrong tel number***\n");
  return slot;
}

}  // namespace

const int& entry_count = held;

int main_menu() {
  held = 0;
  // Once input has ended or output has failed, the menu is not written again.
  while (!console_ended()) {
    int32_t choice = 0;
    if (!ask_number(MENU, &choice)) continue;
    switch (choice) {
      case 1:
        held = insert_entry(held);
        break;
      case 2:
        if (const int slot = ask_entry("input teldnumber for edit"); slot != -1) {
          update_entry(slot);
        }
        break;
      case 3:
        if (const int slot = ask_entry("input teldnumber for delete"); slot != -1) {
          held = remove_entry(slot, held);
        }
        break;
      case 4:
        display_all(held);
        break;
      case 5:
        search_entries(held);
        break;
      case 6:
        return 0;
      default:
        break;
    }
  }
  return 0;
}
