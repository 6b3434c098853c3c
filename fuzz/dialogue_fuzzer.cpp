// Runs whole sessions on arbitrary bytes and checks what only a run inside the process can see,
// for every input tried: that the session ends, and why; that the errors the console reports
// are the ones the port caused; that how the input and the output are split never changes what
// is written; that the count stays in the table; and that the scans and the listing's texts of
// the table the session leaves agree with its entries. What each input must write, byte for
// byte, the model checks: CI runs every input the fuzzer keeps through it and through teldir.
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console_io.h"
#include "console/menu.h"
#include "directory/entry_table.h"
#include "support/session_texts.h"

// The checks are left out of the coverage the fuzzer steers by: their branches tell nothing of
// teldir's own, and inputs kept for them alone would only swell the corpus.
#define UNSTEERED __attribute__((no_sanitize("coverage")))

namespace {

// The most output one session may write; a longer session is cut there, as a full disk cuts
// it. A few kilobytes of input can fill the table and ask for listing after listing of it,
// megabytes that cost far more to run than they find. 128 KiB is twice the console's output
// buffer, so that a cut session has flushed a full buffer and gone on writing, and room to fill
// the table (about 45 KB of prompts) and list it twice (32 KB at most each).
constexpr size_t OUTPUT_CAP = size_t{128} * 1024;

[[noreturn]] void fail(const char* what, const std::string& output) {
  // On the way to abort() a failed write to standard error can be reported nowhere.
  (void)std::fprintf(stderr, "%s, after %zu bytes of output:\n", what, output.size());
  (void)std::fwrite(output.data(), 1, output.size(), stderr);
  std::abort();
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
  if (port.input_told) fail("a read after the input ended", *port.output);
  if (port.cut) fail("a read after a write failed", *port.output);
  if (size == 0) fail("a read with no room, which tells the end", *port.output);
  size_t count = size < port.chunk ? size : port.chunk;
  if (count > port.input.size()) count = port.input.size();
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
  if (port.cut) fail("a write after one failed", *port.output);
  if (size == 0) fail("an empty write, which counts as failed", *port.output);
  const size_t room = OUTPUT_CAP - port.output->size();
  if (room == 0) {
    port.cut = true;
    if (port.refuse_as_zero) return 0;
    *error = ENOSPC;
    return -1;
  }
  const size_t taken = size < room ? size : room;
  port.output->append(data, taken);
  return static_cast<long>(taken);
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

// The name in slot, up to its terminating zero, or all of its field when it has none.
UNSTEERED std::string_view name_of(int slot) {
  const char* name = entry_table[slot].name;
  return {name, strnlen(name, NAME_SIZE)};
}

// Reports what went wrong with the table and shows it, then aborts.
[[noreturn]] void fail_table(const std::string& what, int count) {
  (void)std::fprintf(stderr, "%s\nthe table, %d entries and the slots just above:\n", what.c_str(),
                     count);
  for (int slot = 1; slot <= count + 4 && slot < TABLE_SLOTS; ++slot) {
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

// The lowest slot above after, up to count, whose entry has number tel, or -1, read from the
// entries themselves.
UNSTEERED int next_with_tel(int32_t tel, int after, int count) {
  for (int slot = after + 1; slot <= count; ++slot) {
    if (entry_table[slot].tel == tel) return slot;
  }
  return -1;
}

// The lowest slot above after, up to count, whose entry has name, or -1, read from the entries
// themselves.
UNSTEERED int next_with_name(std::string_view name, int after, int count) {
  for (int slot = after + 1; slot <= count; ++slot) {
    if (name_of(slot) == name) return slot;
  }
  return -1;
}

// Checks that the scan by number from after finds what the entries hold; from 0 it is
// find_entry's.
UNSTEERED void check_tel(int32_t tel, int after, int count) {
  const int held = next_with_tel(tel, after, count);
  const int found = after == 0 ? find_entry(tel, count) : find_next_entry(tel, after, count);
  if (found != held) {
    fail_scan((after == 0 ? "find_entry(" : "find_next_entry(") + std::to_string(tel) + ", " +
                  (after == 0 ? "" : std::to_string(after) + ", ") + std::to_string(count) + ")",
              found, held, count);
  }
}

// Checks that the scan by name from after finds what the entries hold; name fits the field.
UNSTEERED void check_name(std::string_view name, int after, int count) {
  char field[NAME_SIZE] = {};
  name.copy(field, NAME_SIZE - 1);
  const int held = next_with_name(name, after, count);
  if (const int found = find_next_name(field, after, count); found != held) {
    fail_scan("find_next_name(\"" + shown(name) + "\", " + std::to_string(after) + ", " +
                  std::to_string(count) + ")",
              found, held, count);
  }
}

// Checks the listing's texts of slot against its entry, and that its name ends in the field.
UNSTEERED void check_text(int slot, int count) {
  const entry_text& text = text_of(slot);
  char digits[WIDEST_NUMBER];
  const char* end = std::to_chars(digits, digits + WIDEST_NUMBER, entry_table[slot].tel).ptr;
  const std::string_view number(digits, static_cast<size_t>(end - digits));
  if (text.number_size > WIDEST_NUMBER ||
      std::string_view(text.number, text.number_size) != number) {
    fail_table("the listing's number of slot " + std::to_string(slot) + " is \"" +
                   shown({text.number, text.number_size < WIDEST_NUMBER ? text.number_size
                                                                        : size_t{WIDEST_NUMBER}}) +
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

// Checks the name scan on the near misses of name that share the first four bytes with it,
// which the scan's key holds: one byte shorter, its last byte changed, one byte longer. Returns
// false when the name is too short to have them.
UNSTEERED bool check_near_misses(std::string_view name, int count) {
  if (name.size() < 4) return false;
  std::string miss(name);
  if (name.size() > 4) {
    check_name(name.substr(0, name.size() - 1), 0, count);
    miss.back() = name.back() == 'x' ? 'y' : 'x';
    check_name(miss, 0, count);
    miss.back() = name.back();
  }
  if (name.size() + 1 < static_cast<size_t>(NAME_SIZE)) check_name(miss + 'x', 0, count);
  return true;
}

// Checks the listing's texts of the slots held, and that the scans find what the entries hold:
// from the start and from each slot, for each slot's number and name; for near misses of the
// first few names; and for the stale entries just above the count, which they must pass over.
UNSTEERED void check_table(int count) {
  for (int slot = 1; slot <= count; ++slot) check_text(slot, count);
  // Where many names share their first four bytes, each of their scans compares most names in
  // full, so near misses of every name would cost more than the session.
  constexpr int NEAR_MISSED = 16;
  int near_missed = 0;
  for (int slot = 1; slot <= count; ++slot) {
    const int32_t tel = entry_table[slot].tel;
    const std::string_view name = name_of(slot);
    check_tel(tel, 0, count);
    check_tel(tel, slot, count);
    check_name(name, 0, count);
    check_name(name, slot, count);
    if (near_missed < NEAR_MISSED && check_near_misses(name, count)) ++near_missed;
  }
  // The scans read the keys 16 slots at a time, so one that overlooks the count finds stale
  // entries up to 15 slots above it.
  for (int slot = count + 1; slot <= count + 15 && slot < TABLE_SLOTS; ++slot) {
    check_tel(entry_table[slot].tel, 0, count);
    if (name_of(slot).size() < static_cast<size_t>(NAME_SIZE)) check_name(name_of(slot), 0, count);
  }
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
  if (main_menu() != 0) fail("main_menu returned other than 0", *output);
  // The session ended either by reading choice 6, after writing the menu, or by meeting the
  // end of input, or a write failed.
  const bool by_choice = !console_ended();
  const int write_error = console_close();
  if (write_error != (!port.cut ? 0 : plan.refuse_as_zero ? EIO : ENOSPC)) {
    fail("console_close did not give the refused write's error", *output);
  }
  if (console_read_error() != (port.input_told && plan.end_as_error ? EIO : 0)) {
    fail("console_read_error did not give the failed read's error", *output);
  }
  if (!by_choice && !port.cut && !port.input_told) {
    fail("the session ended before its input or its output", *output);
  }
  const bool ends_in_menu = output->size() >= MENU.size() &&
                            std::string_view(*output).substr(output->size() - MENU.size()) == MENU;
  if (by_choice && !port.cut && !ends_in_menu) {
    fail("the session ended without choice 6 or the end of input", *output);
  }
  if (entry_count < 0 || entry_count >= TABLE_SLOTS) fail("the count left the table", *output);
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
  // How the input is split between reads, whether each write goes out at once, and how the end
  // of input and a refused write are told must never change what is written, nor where the cap
  // cuts it.
  const port_plan split = {1 + size % 5, size % 2 == 1, size % 3 == 1, size % 4 >= 2};
  if (run(input, split, &split_output, false) != cut || split_output != whole_output) {
    fail("the split session wrote otherwise", split_output);
  }
  return 0;
}
