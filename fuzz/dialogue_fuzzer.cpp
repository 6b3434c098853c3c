// Runs whole sessions on arbitrary bytes and checks what must hold for every input: the session
// ends, the count stays in the table, and every byte written is the program's own text, a
// number, or a name taken from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "console/console_io.h"
#include "console/menu.h"
#include "directory/entry_table.h"

namespace {

constexpr std::string_view MENU =
    "insert : 1\nupdate   : 2 \ndelete  :3\ndisplay  all  :4\nsearch  :5\n"
    " exit  from  program :6 \n";

// What may follow each fixed text: nothing in particular, a number, or a name.
enum class then { text, number, name };

struct piece {
  std::string_view text;
  then next;
};

const piece PIECES[] = {
    {MENU, then::text},
    {"input telnum", then::text},
    {"input name ", then::text},
    {"input name", then::text},
    {"input teldnumber for edit", then::text},
    {"input teldnumber for delete", then::text},
    {"input new teldnum", then::text},
    {"input new name", then::text},
    {"serach by name press n or serach by tel press t", then::text},
    {"input number ", then::text},
    {"***wrong tel number***\n", then::text},
    {"***not a number***\n", then::text},
    {"***number out of range***\n", then::text},
    {"***name too long***\n", then::text},
    {"***directory full***\n", then::text},
    {"\n teldnumber:", then::number},
    {" name: ", then::name},
    {"\n ****************\n", then::text},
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

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Takes a decimal number as teldir writes it, in range and without a leading zero.
bool take_number(std::string_view output, size_t* at) {
  size_t end = *at;
  if (end < output.size() && output[end] == '-') ++end;
  const size_t digits = end;
  int64_t value = 0;
  while (end < output.size() && output[end] >= '0' && output[end] <= '9' && end - digits < 11) {
    value = value * 10 + (output[end] - '0');
    ++end;
  }
  const size_t length = end - digits;
  if (length == 0 || (length > 1 && output[digits] == '0')) return false;
  if (digits != *at) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *at = end;
  return true;
}

// Takes a stored name: a run of non-white bytes that fits the field and stands in the input.
// It may be empty, since a typed zero byte ends a stored name.
bool take_name(std::string_view output, size_t* at, std::string_view input) {
  size_t end = *at;
  while (end < output.size() && !is_white(output[end])) ++end;
  // A name written by the search runs straight into the menu's first word.
  constexpr size_t FIRST_WORD = std::string_view("insert").size();
  const bool menu_follows = output.substr(end, MENU.size() - FIRST_WORD) == MENU.substr(FIRST_WORD);
  if (menu_follows && end - *at >= FIRST_WORD) end -= FIRST_WORD;
  const std::string_view name = output.substr(*at, end - *at);
  if (name.size() >= static_cast<size_t>(NAME_SIZE)) return false;
  if (input.find(name) == std::string_view::npos) return false;
  *at = end;
  return true;
}

void check_output(std::string_view output, std::string_view input) {
  size_t at = 0;
  while (at < output.size()) {
    const piece* matched = std::find_if(std::begin(PIECES), std::end(PIECES), [&](const piece& p) {
      return output.substr(at, p.text.size()) == p.text;
    });
    if (matched == std::end(PIECES)) fail("a text teldir never writes", output, at);
    at += matched->text.size();
    if (matched->next == then::number && !take_number(output, &at)) {
      fail("not a number as teldir writes one", output, at);
    }
    if (matched->next == then::name && !take_name(output, &at, input)) {
      fail("a name that was never typed", output, at);
    }
  }
}

std::string run(std::string_view input, size_t chunk) {
  std::string output;
  console_open_memory(input, &output, chunk);
  if (main_menu() != 0) std::abort();
  // The session ended either by reading choice 6, after writing the menu, or by meeting the end.
  const bool by_choice = !console_ended();
  if (console_close() != 0) std::abort();
  if (by_choice && output.substr(output.size() - std::min(output.size(), MENU.size())) != MENU) {
    fail("the session ended without choice 6 or the end of input", output, output.size());
  }
  if (entry_count < 0 || entry_count >= TABLE_SLOTS) {
    fail("the count left the table", output, output.size());
  }
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = run(input, INPUT_SIZE);
  check_output(output, input);
  // How the input is split between refills must never change what is written.
  if (run(input, 1 + size % 5) != output) fail("refills changed the output", output, 0);
  return 0;
}
