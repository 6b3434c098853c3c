// What the tests and the fuzzer expect teldir to write, spelled once for all of them, and the
// entries that take the most room.
#ifndef TELDIR_SUPPORT_SESSION_TEXTS_H
#define TELDIR_SUPPORT_SESSION_TEXTS_H

#include <cstdint>
#include <string>
#include <string_view>

/// The menu, as teldir writes it before each choice.
constexpr std::string_view MENU =
    "insert : 1\n"
    "update   : 2 \n"
    "delete  :3\n"
    "display  all  :4\n"
    "search  :5\n"
    " exit  from  program :6 \n";

/// The widest entry for slot (1 to 399): the number INT32_MIN + slot - 1, eleven characters in
/// decimal, and a name of the full 29 bytes that ends in the slot's own digits.
struct widest_entry {
  int32_t tel;
  std::string name;
};

/// Returns the widest entry for slot.
inline widest_entry widest_entry_for(int slot) {
  std::string name = std::to_string(slot);
  name.insert(0, 29 - name.size(), 'w');
  return {static_cast<int32_t>(INT32_MIN + slot - 1), name};
}

/// Returns the typed input that adds the widest entries for slots 1 to 399, one line each.
inline std::string widest_entries_input() {
  std::string input;
  for (int slot = 1; slot <= 399; ++slot) {
    const widest_entry e = widest_entry_for(slot);
    input.append("1 ").append(std::to_string(e.tel)).append(" ").append(e.name).append("\n");
  }
  return input;
}

/// Returns what a listing writes for the widest entries of slots 1 to count.
inline std::string widest_entries_listing(int count) {
  std::string listing;
  for (int slot = 1; slot <= count; ++slot) {
    const widest_entry e = widest_entry_for(slot);
    listing.append("\n teldnumber:").append(std::to_string(e.tel)).append(" name: ");
    listing.append(e.name).append("\n ****************\n");
  }
  return listing;
}

#endif
