// Runs whole sessions on arbitrary bytes and checks what must hold for every input: the session
// ends, the count stays in the table, every byte written is the program's own text, a number, or
// a name taken from the input, how the input and output are split never changes what is
// written, and on the table the session leaves, the scans, the listing's texts, the listing and
// the searches agree with the entries themselves, and an edit is all or nothing.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_io.h"
#include "console/dialogues.h"
#include "console/menu.h"
#include "directory/entry_table.h"
#include "support/console_memory.h"

// The checks are left out of the coverage the fuzzer steers by: their branches tell nothing of
// teldir's own, and tracing their compares would cost more than the session they check.
#define UNSTEERED __attribute__((no_sanitize("coverage")))

namespace {

constexpr std::string_view MENU =
    "insert : 1\nupdate   : 2 \ndelete  :3\ndisplay  all  :4\nsearch  :5\n"
    " exit  from  program :6 \n";
constexpr std::string_view SEARCH_PROMPT = "serach by name press n or serach by tel press t";

// The most output one session may write; a longer session is cut there, as a full disk cuts
// it. A few kilobytes of input can fill the table and ask for listing after listing of it,
// megabytes that cost far more to check than the dialogue costs to run. 128 KiB is twice the
// console's output buffer, so that a cut session has flushed a full buffer and gone on writing,
// and room to fill the table (about 45 KB of prompts) and list it twice (32 KB at most each).
// Caps from 64 KiB to 1 MiB reach the same coverage; the smaller the cap, the faster.
constexpr size_t OUTPUT_CAP = size_t{128} * 1024;

// What may follow each fixed text: nothing in particular, a number, or a name.
enum class then { text, number, name };

struct piece {
  std::string_view text;
  then next;
};

// The listing's pieces come first, as they make up most of the output; "input name " must come
// before "input name".
const piece PIECES[] = {
    {"\n teldnumber:", then::number},
    {" name: ", then::name},
    {"\n ****************\n", then::text},
    {MENU, then::text},
    {"input telnum", then::text},
    {"input name ", then::text},
    {"input name", then::text},
    {"input teldnumber for edit", then::text},
    {"input teldnumber for delete", then::text},
    {"input new teldnum", then::text},
    {"input new name", then::text},
    {SEARCH_PROMPT, then::text},
    {"input number ", then::text},
    {"***wrong tel number***\n", then::text},
    {"***not a number***\n", then::text},
    {"***number out of range***\n", then::text},
    {"***name too long***\n", then::text},
    {"***directory full***\n", then::text},
    {"\n tel=", then::number},
    {"\n name=", then::name},
    {"\n no find", then::text},
    {"no find", then::text},
};

[[noreturn]] void fail(const char* what, std::string_view output, size_t at) {
  // On the way to abort() a failed write to standard error can be reported nowhere.
  (void)std::fprintf(stderr, "%s at byte %zu of the output\n", what, at);
  (void)std::fwrite(output.data(), 1, output.size(), stderr);
  std::abort();
}

// Tells whether the size bytes from a and from b agree. The checks compare bytes in this loop
// rather than with memcmp, each call of which the fuzzer traces, and AddressSanitizer does not
// check it byte by byte: the callers pass only bytes of strings they hold.
__attribute__((no_sanitize("coverage", "address"))) bool agree(const char* a, const char* b,
                                                               size_t size) {
  size_t i = 0;
  // A copy of a fixed size compiles to one load, so that eight bytes take one compare.
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t a_word = 0;
    uint64_t b_word = 0;
    std::memcpy(&a_word, a + i, sizeof a_word);
    std::memcpy(&b_word, b + i, sizeof b_word);
    if (a_word != b_word) return false;
  }
  for (; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Tells whether text starts with prefix.
UNSTEERED bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && agree(text.data(), prefix.data(), prefix.size());
}

// std::min, when not inlined, is traced.
UNSTEERED size_t least(size_t a, size_t b) { return a < b ? a : b; }

// Returns the bytes of text from at on, size of them at most; std::string_view::substr, which
// checks at, is traced and takes a good part of the checks' time.
UNSTEERED std::string_view part(std::string_view text, size_t at, size_t size = SIZE_MAX) {
  return {text.data() + at, least(size, text.size() - at)};
}

// Tells whether a and b hold the same bytes.
UNSTEERED bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with(a, b);
}

// The port the sessions run on: it hands the input over chunk bytes per read, then tells the
// end, and takes output until OUTPUT_CAP, then refuses it.
struct capped_port {
  std::string_view input;
  size_t chunk = INPUT_SIZE;
  bool end_as_error = false;    // the end of input comes as a failed read, EIO
  bool refuse_as_zero = false;  // a refused write returns 0 rather than -1 with ENOSPC
  std::string* output = nullptr;
  bool input_told = false;  // the end or the error has been returned
  bool cut = false;         // a write has been refused
};

capped_port port;

UNSTEERED long capped_read(char* buffer, size_t size, int* error) {
  if (port.input_told) fail("a read after the input ended", *port.output, port.output->size());
  if (port.cut) fail("a read after a write failed", *port.output, port.output->size());
  if (size == 0) fail("a read with no room, which tells the end", *port.output, 0);
  const size_t count = least(least(size, port.chunk), port.input.size());
  if (count == 0) {
    port.input_told = true;
    if (!port.end_as_error) return 0;
    *error = EIO;
    return -1;
  }
  std::memcpy(buffer, port.input.data(), count);
  port.input.remove_prefix(count);
  return static_cast<long>(count);
}

UNSTEERED long capped_write(const char* data, size_t size, int* error) {
  if (port.cut) fail("a write after one failed", *port.output, port.output->size());
  if (size == 0) fail("an empty write, which counts as failed", *port.output, 0);
  const size_t room = OUTPUT_CAP - port.output->size();
  if (room == 0) {
    port.cut = true;
    if (port.refuse_as_zero) return 0;
    *error = ENOSPC;
    return -1;
  }
  const size_t taken = least(size, room);
  port.output->append(data, taken);
  return static_cast<long>(taken);
}

UNSTEERED bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Takes a decimal number as teldir writes it, in range and without a leading zero. In a cut
// session it may be cut short by the end of the output.
UNSTEERED bool take_number(std::string_view output, size_t* at, bool cut) {
  size_t end = *at;
  if (end < output.size() && output[end] == '-') ++end;
  const size_t digits = end;
  int64_t value = 0;
  while (end < output.size() && output[end] >= '0' && output[end] <= '9' && end - digits < 11) {
    value = value * 10 + (output[end] - '0');
    ++end;
  }
  const size_t length = end - digits;
  const bool complete = length > 0 || (cut && end == output.size());
  if (!complete || (length > 1 && output[digits] == '0')) return false;
  if (digits != *at) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *at = end;
  return true;
}

// Tells whether the output from at on is the menu, or, in a cut session, its start.
UNSTEERED bool menu_at(std::string_view output, size_t at, bool cut) {
  const std::string_view rest = part(output, at, MENU.size());
  return same(rest, MENU) || (cut && starts_with(MENU, rest));
}

// FNV-1a over bytes taken from the last to the first, so that the hash of the bytes from each
// place on to a given end follows from that of the bytes from the next place on.
constexpr uint32_t HASH_START = 2166136261U;
UNSTEERED uint32_t hash_on(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619U;
}

UNSTEERED uint32_t hash_of(std::string_view bytes) {
  uint32_t hash = HASH_START;
  for (size_t i = bytes.size(); i > 0; --i) hash = hash_on(hash, bytes[i - 1]);
  return hash;
}

// The names that the input can give an entry: from any byte on that is not white space, the
// bytes up to the next white space or zero byte (which ends a stored name) or the end of input,
// when they fit the field. They are kept by hash, looking on from a taken place to the next.
struct typed_name {
  uint32_t hash;
  uint32_t start;
  int size;  // -1 for a place not taken
};
std::vector<typed_name> typed_names;

// Tells whether name, whose hash is hash, is one of the typed names of input.
UNSTEERED bool is_typed(std::string_view input, std::string_view name, uint32_t hash) {
  const size_t mask = typed_names.size() - 1;
  for (size_t place = hash & mask; typed_names[place].size >= 0; place = (place + 1) & mask) {
    const typed_name& typed = typed_names[place];
    if (typed.hash == hash && same(part(input, typed.start, typed.size), name)) return true;
  }
  return false;
}

// Finds the typed names of input, each from the one that starts a byte later.
UNSTEERED void find_typed_names(std::string_view input) {
  size_t places = 64;
  while (places < 2 * input.size()) places *= 2;
  typed_names.assign(places, {0, 0, -1});
  uint32_t hash = HASH_START;
  size_t end = input.size();
  for (size_t start = input.size(); start > 0;) {
    --start;
    const char c = input[start];
    if (is_white(c) || c == '\0') {
      end = start;
      hash = HASH_START;
      if (c != '\0') continue;
    } else {
      hash = hash_on(hash, c);
    }
    const std::string_view name = part(input, start, end - start);
    if (name.size() >= static_cast<size_t>(NAME_SIZE) || is_typed(input, name, hash)) continue;
    size_t place = hash & (places - 1);
    while (typed_names[place].size >= 0) place = (place + 1) & (places - 1);
    typed_names[place] = {hash, static_cast<uint32_t>(start), static_cast<int>(name.size())};
  }
}

// Tells whether name stands anywhere in input, as the start of a name cut short must.
UNSTEERED bool stands_in(std::string_view input, std::string_view name) {
  if (name.empty()) return true;
  for (size_t at = 0; at + name.size() <= input.size(); ++at) {
    const void* first = std::memchr(input.data() + at, name[0], input.size() - at);
    if (first == nullptr) return false;
    at = static_cast<size_t>(static_cast<const char*>(first) - input.data());
    if (starts_with(part(input, at), name)) return true;
  }
  return false;
}

// Takes a stored name, one of the typed names; it may be empty, since a typed zero byte ends a
// stored name. A cut session may end inside one.
UNSTEERED bool take_name(std::string_view output, size_t* at, std::string_view input, bool cut) {
  size_t end = *at;
  while (end < output.size() && !is_white(output[end])) ++end;
  // A name written by the search runs straight into the menu's first word, which a cut session
  // may end in.
  constexpr std::string_view FIRST_WORD = "insert";
  const size_t longest = least(FIRST_WORD.size(), end - *at);
  for (size_t shorter = 0; shorter <= longest; ++shorter) {
    const size_t menu = longest - shorter;
    const size_t name_end = end - menu;
    if (menu > 0 && !menu_at(output, name_end, cut)) continue;
    const std::string_view name = part(output, *at, name_end - *at);
    const bool cut_short = cut && name_end == output.size();
    if (name.size() < static_cast<size_t>(NAME_SIZE) &&
        (cut_short ? stands_in(input, name) : is_typed(input, name, hash_of(name)))) {
      *at = name_end;
      return true;
    }
  }
  return false;
}

// Returns the piece that the output from at on starts with, or, when there is none, nullptr.
UNSTEERED const piece* piece_at(std::string_view rest) {
  const piece* p = std::begin(PIECES);
  while (p != std::end(PIECES) && !(p->text[0] == rest[0] && starts_with(rest, p->text))) ++p;
  return p == std::end(PIECES) ? nullptr : p;
}

// Tells whether rest is the start of some piece, as a cut session may end.
UNSTEERED bool piece_cut(std::string_view rest) {
  return std::any_of(std::begin(PIECES), std::end(PIECES),
                     [&](const piece& p) { return starts_with(p.text, rest); });
}

UNSTEERED void check_output(std::string_view output, std::string_view input, bool cut) {
  find_typed_names(input);
  size_t at = 0;
  while (at < output.size()) {
    const piece* matched = piece_at(part(output, at));
    if (matched == nullptr) {
      if (cut && piece_cut(part(output, at))) return;
      fail("a text teldir never writes", output, at);
    }
    at += matched->text.size();
    if (matched->next == then::number && !take_number(output, &at, cut)) {
      fail("not a number as teldir writes one", output, at);
    }
    if (matched->next == then::name && !take_name(output, &at, input, cut)) {
      fail("a name that was never typed", output, at);
    }
  }
}

// Writes bytes with C escapes for all but printable ASCII.
std::string shown(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && byte < 0x7f && c != '"' && c != '\\') {
      text += c;
    } else {
      char escape[8];
      (void)std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    }
  }
  return text;
}

// The name of e, up to its terminating zero.
UNSTEERED std::string_view name_in(const entry& e) {
  size_t length = 0;
  while (length < static_cast<size_t>(NAME_SIZE) && e.name[length] != '\0') ++length;
  return {e.name, length};
}

// The name in slot, up to its terminating zero.
UNSTEERED std::string_view name_of(int slot) { return name_in(entry_table[slot]); }

// Reports what went wrong with the table and shows it, then aborts.
[[noreturn]] void fail_table(const std::string& what, int count) {
  (void)std::fprintf(stderr, "%s\nthe table, %d entries and the slots just above:\n", what.c_str(),
                     count);
  for (int slot = 1; slot <= std::min(count + 4, TABLE_SLOTS - 1); ++slot) {
    (void)std::fprintf(stderr, "%s%d: %ld \"%s\"\n", slot > count ? "  stale " : "  ", slot,
                       static_cast<long>(entry_table[slot].tel), shown(name_of(slot)).c_str());
  }
  std::abort();
}

[[noreturn]] void fail_scan(const std::string& call, int found, int held, int count) {
  fail_table(call + " found slot " + std::to_string(found) + ", where the entries have slot " +
                 std::to_string(held),
             count);
}

// A plain index of the entries held, to tell what the scans must find: for each number, and
// for each name, a place holding the first slot that has it and the last, and for each slot the
// next slot with the same key, or -1. Places are found by hashing, then looking on.
constexpr size_t INDEX_PLACES = 1024;  // a power of two, over twice TABLE_SLOTS
struct slot_index {
  int first[INDEX_PLACES];  // 0 for a place not taken
  int last[INDEX_PLACES];
  int next[TABLE_SLOTS];
};

slot_index by_tel;
slot_index by_name;

// Returns the place in by_tel of tel: the one taken by its slots, or the free one it would take.
UNSTEERED size_t tel_place(int32_t tel) {
  const uint32_t mixed = static_cast<uint32_t>(tel) * 2654435761U;
  for (size_t place = mixed;; ++place) {
    place %= INDEX_PLACES;
    const int slot = by_tel.first[place];
    if (slot == 0 || entry_table[slot].tel == tel) return place;
  }
}

// Returns the place in by_name of name, as tel_place does for a number.
UNSTEERED size_t name_place(std::string_view name) {
  for (size_t place = hash_of(name);; ++place) {
    place %= INDEX_PLACES;
    const int slot = by_name.first[place];
    if (slot == 0 || same(name_of(slot), name)) return place;
  }
}

// Adds slot, the highest yet, to the slots of place in index.
UNSTEERED void add_slot(slot_index* index, size_t place, int slot) {
  index->next[slot] = -1;
  if (index->first[place] == 0) {
    index->first[place] = slot;
  } else {
    index->next[index->last[place]] = slot;
  }
  index->last[place] = slot;
}

// Checks that find_entry and then find_next_entry, from each slot found, find just the slots
// with number tel.
UNSTEERED void check_tel(int32_t tel, int count) {
  int held = by_tel.first[tel_place(tel)];
  if (held == 0) held = -1;
  if (const int found = find_entry(tel, count); found != held) {
    fail_scan("find_entry(" + std::to_string(tel) + ", " + std::to_string(count) + ")", found, held,
              count);
  }
  for (int after = 0;; held = by_tel.next[held]) {
    if (const int found = find_next_entry(tel, after, count); found != held) {
      fail_scan("find_next_entry(" + std::to_string(tel) + ", " + std::to_string(after) + ", " +
                    std::to_string(count) + ")",
                found, held, count);
    }
    if (held == -1) return;
    after = held;
  }
}

// Checks that find_next_name, from 0 and from each slot found, finds just the slots with name.
UNSTEERED void check_name(std::string_view name, int count) {
  char field[NAME_SIZE] = {};
  std::copy(name.begin(), name.end(), field);
  int held = by_name.first[name_place(name)];
  if (held == 0) held = -1;
  for (int after = 0;; held = by_name.next[held]) {
    if (const int found = find_next_name(field, after, count); found != held) {
      fail_scan("find_next_name(\"" + shown(name) + "\", " + std::to_string(after) + ", " +
                    std::to_string(count) + ")",
                found, held, count);
    }
    if (held == -1) return;
    after = held;
  }
}

// Checks the name of slot, and the listing's texts of it, against its entry.
UNSTEERED void check_text(int slot, int count) {
  const entry_text& text = text_of(slot);
  char digits[WIDEST_NUMBER];
  const char* end = std::to_chars(digits, digits + WIDEST_NUMBER, entry_table[slot].tel).ptr;
  const std::string_view number(digits, static_cast<size_t>(end - digits));
  if (text.number_size > WIDEST_NUMBER || !same({text.number, text.number_size}, number)) {
    fail_table("the listing's number of slot " + std::to_string(slot) + " is \"" +
                   shown({text.number, std::min<size_t>(text.number_size, WIDEST_NUMBER)}) +
                   "\", not " + std::string(number),
               count);
  }
  const std::string_view name = name_of(slot);
  if (name.size() == static_cast<size_t>(NAME_SIZE)) {
    fail_table("the name of slot " + std::to_string(slot) + " has no terminating zero", count);
  }
  if (text.name_size != name.size()) {
    fail_table("the listing's name length of slot " + std::to_string(slot) + " is " +
                   std::to_string(text.name_size) + ", not " + std::to_string(name.size()),
               count);
  }
}

// Checks the names of a name's near misses that share the key the name scan compares first,
// the first four bytes: one byte shorter, its last byte changed, one byte longer. Returns false
// when the name is too short to have them.
UNSTEERED bool check_near_misses(std::string_view name, int count) {
  if (name.size() < 4) return false;
  char miss[NAME_SIZE];
  std::copy(name.begin(), name.end(), miss);
  if (name.size() > 4) {
    check_name(part(name, 0, name.size() - 1), count);
    miss[name.size() - 1] = name[name.size() - 1] == 'x' ? 'y' : 'x';
    check_name({miss, name.size()}, count);
    miss[name.size() - 1] = name[name.size() - 1];
  }
  if (name.size() + 1 < static_cast<size_t>(NAME_SIZE)) {
    miss[name.size()] = 'x';
    check_name({miss, name.size() + 1}, count);
  }
  return true;
}

// What the dialogues write on the table a session left, and what they must write.
std::string dialogue_output;
std::string due_output;

// Runs dialogue on argument, the count held or a slot, with typed as its input; returns what it
// wrote.
UNSTEERED const std::string& run_dialogue(void (*dialogue)(int), std::string_view typed,
                                          int argument) {
  dialogue_output.clear();
  console_open_memory(typed, &dialogue_output);
  dialogue(argument);
  (void)console_close();
  return dialogue_output;
}

// Reports where a dialogue's output first differs from what it must write, then aborts.
[[noreturn]] void fail_dialogue(const std::string& what, int count) {
  size_t at = 0;
  while (at < dialogue_output.size() && at < due_output.size() &&
         dialogue_output[at] == due_output[at]) {
    ++at;
  }
  fail_table(what + " wrote \"" + shown(part(dialogue_output, at, 60)) + "\" at byte " +
                 std::to_string(at) + ", where it must write \"" + shown(part(due_output, at, 60)) +
                 "\"",
             count);
}

// The number of slot as the listing's text holds it.
UNSTEERED std::string_view number_of(int slot) {
  const entry_text& text = text_of(slot);
  return {text.number, text.number_size};
}

// Checks that the listing writes every slot held once, in order, from the entries themselves.
UNSTEERED void check_listing(int count) {
  due_output.clear();
  char digits[WIDEST_NUMBER];
  for (int slot = 1; slot <= count; ++slot) {
    due_output += "\n teldnumber:";
    due_output.append(digits,
                      std::to_chars(digits, digits + WIDEST_NUMBER, entry_table[slot].tel).ptr);
    due_output += " name: ";
    due_output += name_of(slot);
    due_output += "\n ****************\n";
  }
  if (!same(run_dialogue(display_all, "", count), due_output)) {
    fail_dialogue("display_all(" + std::to_string(count) + ")", count);
  }
}

// Checks that a search by name writes the number of every slot that has it, in order.
UNSTEERED void check_search_name(std::string_view name, int count) {
  due_output.assign(SEARCH_PROMPT);
  due_output += "input name ";
  int held = by_name.first[name_place(name)];
  if (held == 0) due_output += "\n no find";
  for (; held > 0; held = by_name.next[held]) {
    due_output += "\n tel=";
    due_output += number_of(held);
  }
  // An empty name is typed as a zero byte.
  std::string typed = "n ";
  typed += name.empty() ? std::string_view("\0", 1) : name;
  if (!same(run_dialogue(search_entries, typed, count), due_output)) {
    fail_dialogue("search_entries(" + std::to_string(count) + ") on \"" + shown(typed) + "\"",
                  count);
  }
}

// Checks that a search by number writes the name of every slot that has it, in order.
UNSTEERED void check_search_tel(int32_t tel, int count) {
  due_output.assign(SEARCH_PROMPT);
  due_output += "input number ";
  int held = by_tel.first[tel_place(tel)];
  if (held == 0) due_output += "no find";
  for (; held > 0; held = by_tel.next[held]) {
    due_output += "\n name=";
    due_output += name_of(held);
  }
  const std::string typed = "t " + std::to_string(tel);
  if (!same(run_dialogue(search_entries, typed, count), due_output)) {
    fail_dialogue("search_entries(" + std::to_string(count) + ") on \"" + typed + "\"", count);
  }
}

// Checks the listing, and the searches for the numbers and names held by more than one slot,
// for those of the last slot, and for near misses of them, found nowhere.
UNSTEERED void check_dialogues(int count) {
  check_listing(count);
  for (int slot = 1; slot <= count; ++slot) {
    const int32_t tel = entry_table[slot].tel;
    const std::string_view name = name_of(slot);
    const bool last = slot == count;
    if (last || (by_tel.first[tel_place(tel)] == slot && by_tel.next[slot] != -1)) {
      check_search_tel(tel, count);
    }
    if (last || (by_name.first[name_place(name)] == slot && by_name.next[slot] != -1)) {
      check_search_name(name, count);
    }
    if (last) {
      check_search_tel(tel ^ 1, count);
      std::string miss(name);
      miss += 'x';
      if (miss.size() < static_cast<size_t>(NAME_SIZE)) check_search_name(miss, count);
    }
  }
}

// Indexes the slots held by number and by name.
UNSTEERED void index_entries(int count) {
  std::fill(std::begin(by_tel.first), std::end(by_tel.first), 0);
  std::fill(std::begin(by_name.first), std::end(by_name.first), 0);
  for (int slot = 1; slot <= count; ++slot) {
    add_slot(&by_tel, tel_place(entry_table[slot].tel), slot);
    add_slot(&by_name, name_place(name_of(slot)), slot);
  }
}

// The entries as they were before an edit.
entry kept_entries[TABLE_SLOTS];

// Checks that the entries are as kept but for slot, which holds tel and name.
UNSTEERED void check_edited(const std::string& what, int count, int slot, int32_t tel,
                            std::string_view name) {
  for (int other = 1; other <= count; ++other) {
    const entry& now = entry_table[other];
    const entry& was = kept_entries[other];
    const bool right = other == slot ? now.tel == tel && same(name_of(other), name)
                                     : now.tel == was.tel && agree(now.name, was.name, NAME_SIZE);
    if (!right) {
      fail_table(what + " left slot " + std::to_string(other) + " holding " +
                     std::to_string(now.tel) + " \"" + shown(name_of(other)) + "\"",
                 count);
    }
  }
}

// Checks that an edit refused at either answer changes nothing, and that one taken changes the
// slot edited in full and nothing else, the scans and the listing's texts along with it.
UNSTEERED void check_edits(int count) {
  if (count == 0) return;
  const int slot = 1 + count / 2;
  std::copy(std::begin(entry_table), std::end(entry_table), std::begin(kept_entries));
  const entry& was = kept_entries[slot];
  // Slot 1's name and a neighbour of its number, so that the edit may make two slots share a
  // name.
  const int32_t new_tel = kept_entries[1].tel ^ 1;
  const std::string_view new_name = name_in(kept_entries[1]);
  const std::string tel_typed = std::to_string(new_tel);
  const std::string refused[] = {"x", "99999999999 Ann",
                                 tel_typed + " " + std::string(NAME_SIZE, 'x'), tel_typed};
  for (const std::string& typed : refused) {
    (void)run_dialogue(update_entry, typed, slot);
    check_edited("update_entry(" + std::to_string(slot) + ") on \"" + typed + "\"", count, slot,
                 was.tel, name_in(was));
    check_text(slot, count);
  }
  // An empty name is typed as a zero byte.
  std::string typed = tel_typed + " ";
  typed += new_name.empty() ? std::string_view("\0", 1) : new_name;
  (void)run_dialogue(update_entry, typed, slot);
  check_edited("update_entry(" + std::to_string(slot) + ") on \"" + shown(typed) + "\"", count,
               slot, new_tel, new_name);
  check_text(slot, count);
  index_entries(count);
  check_tel(new_tel, count);
  check_tel(was.tel, count);
  check_name(new_name, count);
  check_name(name_in(was), count);
}

// Checks the listing's texts of the slots held, and that the scans by number and by name find
// what the entries themselves hold: for every number and name held, for near misses of the
// first few names, and for the stale entries of the slots just above the count, which are never
// found. Then checks the listing, the searches and the edits, which change the table.
UNSTEERED void check_table(int count) {
  index_entries(count);
  for (int slot = 1; slot <= count; ++slot) check_text(slot, count);
  // Where many names share their first four bytes, each name scan compares most names in
  // full, so near misses of every name would cost more than the session.
  constexpr int NEAR_MISSED = 16;
  int near_missed = 0;
  for (int slot = 1; slot <= count; ++slot) {
    // Each number and each name once, at the first slot that holds it.
    if (by_tel.first[tel_place(entry_table[slot].tel)] == slot) {
      check_tel(entry_table[slot].tel, count);
    }
    const std::string_view name = name_of(slot);
    if (by_name.first[name_place(name)] == slot) {
      check_name(name, count);
      if (near_missed < NEAR_MISSED && check_near_misses(name, count)) ++near_missed;
    }
  }
  for (int slot = count + 1; slot < std::min(count + 17, TABLE_SLOTS); ++slot) {
    check_tel(entry_table[slot].tel, count);
    check_name(name_of(slot), count);
  }
  check_dialogues(count);
  check_edits(count);
}

// How a session's port hands over input and takes output.
struct port_plan {
  size_t chunk;
  bool terminal;
  bool end_as_error;
  bool refuse_as_zero;
};

// Runs a session on input through the port planned, checks how it ended and, when asked to,
// the table it left, and tells whether its output, left in *output, was cut.
UNSTEERED bool run(std::string_view input, const port_plan& plan, std::string* output,
                   bool check_entries) {
  output->clear();
  port = {input, plan.chunk, plan.end_as_error, plan.refuse_as_zero, output, false, false};
  console_open({capped_read, capped_write, plan.terminal});
  if (main_menu() != 0) fail("main_menu returned other than 0", *output, output->size());
  // The session ended either by reading choice 6, after writing the menu, or by meeting the
  // end of input, or a write failed.
  const bool by_choice = !console_ended();
  const int write_error = console_close();
  if (write_error != (!port.cut ? 0 : plan.refuse_as_zero ? EIO : ENOSPC)) {
    fail("console_close did not give the refused write's error", *output, output->size());
  }
  if (console_read_error() != (port.input_told && plan.end_as_error ? EIO : 0)) {
    fail("console_read_error did not give the failed read's error", *output, output->size());
  }
  if (!by_choice && !port.cut && !port.input_told) {
    fail("the session ended before its input or its output", *output, output->size());
  }
  const std::string_view end = part(*output, output->size() - least(output->size(), MENU.size()));
  if (by_choice && !port.cut && !same(end, MENU)) {
    fail("the session ended without choice 6 or the end of input", *output, output->size());
  }
  if (entry_count < 0 || entry_count >= TABLE_SLOTS) {
    fail("the count left the table", *output, output->size());
  }
  if (check_entries) check_table(entry_count);
  return port.cut;
}

// The outputs of the two sessions run on each input, kept from one input to the next so that
// their room is not allocated again.
std::string whole_output;
std::string split_output;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool cut = run(input, {INPUT_SIZE, false, false, false}, &whole_output, true);
  check_output(whole_output, input, cut);
  // How the input is split between reads, whether each write goes out at once, and how the end
  // of input and a refused write are told must never change what is written, nor where the cap
  // cuts it.
  const port_plan split = {1 + size % 5, size % 2 == 1, size % 3 == 1, size % 4 >= 2};
  // A split session leaves the table as the whole one did, unless cut, and then it stopped at
  // a table the whole session passed through.
  if (run(input, split, &split_output, false) != cut || split_output != whole_output) {
    fail("the split session wrote otherwise", split_output, 0);
  }
  return 0;
}
