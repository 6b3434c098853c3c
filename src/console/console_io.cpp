#include "console/console_io.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "console/platform.h"

namespace {

// The bytes from input_next to input_end have come from the source but are not yet taken.
char input_buffer[INPUT_SIZE];
const char* input_next = input_buffer;
const char* input_end = input_buffer;
bool source_drained = false;
bool input_ended = false;
int input_error = 0;

char output_buffer[OUTPUT_SIZE];
size_t output_used = 0;
int output_error = 0;
// Set from output_room to output_written, while the bytes laid out are not yet counted.
bool room_given = false;

long standard_read(char* buffer, size_t size, int* error) {
  return platform_read(STANDARD_INPUT, buffer, size, error);
}

long standard_write(const char* data, size_t size, int* error) {
  return platform_write(STANDARD_OUTPUT, data, size, error);
}

console_port port = {standard_read, standard_write, false};

void reset() {
  input_next = input_buffer;
  input_end = input_buffer;
  source_drained = false;
  input_ended = false;
  input_error = 0;
  output_used = 0;
  output_error = 0;
  room_given = false;
}

void flush_output() {
  // A flush while room is given would send the buffer without the bytes laid out in it.
  assert(!room_given);
  const char* data = output_buffer;
  size_t left = output_used;
  output_used = 0;
  while (left > 0 && output_error == 0) {
    const long put = port.write(data, left, &output_error);
    // A write that takes nothing would be retried for ever; count it as failed.
    if (put == 0) output_error = EIO;
    if (put <= 0) return;
    data += put;
    left -= static_cast<size_t>(put);
  }
}

// Flushes the output, then reads more input behind the bytes not yet taken. Returns false when
// the source has no more, or output has failed and so the dialogue must wind down.
bool refill() {
  flush_output();
  if (source_drained || output_error != 0) return false;
  const size_t kept = static_cast<size_t>(input_end - input_next);
  std::memmove(input_buffer, input_next, kept);
  input_next = input_buffer;
  input_end = input_buffer + kept;
  const long got = port.read(input_buffer + kept, INPUT_SIZE - kept, &input_error);
  if (got <= 0) {
    // After the end of input, a terminal's end-of-file key included, or a read error, nothing
    // more is read: a terminal would otherwise wait for more typing.
    source_drained = true;
    return false;
  }
  input_end += got;
  return true;
}

// Returns the byte ahead places past the next one, without taking it, or -1 past the end.
int peek(size_t ahead) {
  while (static_cast<size_t>(input_end - input_next) <= ahead) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(input_next[ahead]);
}

bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Takes bytes for as long as whether each is white space equals white, and returns the next
// byte without taking it, or -1 at the end.
int take_while(bool white) {
  do {
    const char* next = input_next;
    while (next < input_end && is_white(static_cast<unsigned char>(*next)) == white) ++next;
    input_next = next;
    if (next < input_end) return static_cast<unsigned char>(*next);
  } while (refill());
  return -1;
}

// Returns the next byte that is not white space, without taking it, or -1 at the end.
int skip_white() { return take_while(true); }

void discard_word() { take_while(false); }

read_status meet_end() {
  input_ended = true;
  return read_status::end;
}

// Returns the value of c as a digit in base, or -1 when it is not one.
int digit_value(int c, unsigned base) {
  int value = 16;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < static_cast<int>(base) ? value : -1;
}

// The value that take_digits gives for any number of 2^32 or more.
constexpr uint64_t BEYOND = uint64_t{1} << 32;

// Takes every digit of base that follows, however long the number runs, and returns its value,
// or BEYOND once that is reached, so that it cannot overflow.
uint64_t take_digits(unsigned base) {
  uint64_t value = 0;
  do {
    // A local cursor can stay in a register, where the global one would be stored and loaded
    // again for every digit; that halves the time a number takes.
    const char* next = input_next;
    int digit = 0;
    while (next < input_end &&
           (digit = digit_value(static_cast<unsigned char>(*next), base)) >= 0) {
      value = value < BEYOND ? value * base + static_cast<unsigned>(digit) : BEYOND;
      ++next;
    }
    input_next = next;
    if (next < input_end) return value;
  } while (refill());
  return value;
}

// Writes "teldir: ", the parts one after another and a line break to standard error.
void report(std::initializer_list<std::string_view> parts) {
  char message[256] = "teldir: ";
  size_t size = std::strlen(message);
  for (const std::string_view part : parts) {
    // Only an unheard-of reason could run past the message; it is cut, keeping the line break.
    const size_t kept = std::min(part.size(), sizeof message - 1 - size);
    std::memcpy(message + size, part.data(), kept);
    size += kept;
  }
  message[size++] = '\n';
  // Standard error is where failures are told; when it fails as well, nothing is left to tell.
  const char* next = message;
  while (size > 0) {
    int ignored = 0;
    const long put = platform_write(STANDARD_ERROR, next, size, &ignored);
    if (put <= 0) return;
    next += put;
    size -= static_cast<size_t>(put);
  }
}

}  // namespace

void console_open(const console_port& opened) {
  reset();
  port = opened;
}

void console_open_standard() {
  platform_open_standard();
  console_open({standard_read, standard_write, platform_is_terminal(STANDARD_OUTPUT)});
}

int console_close() {
  flush_output();
  return output_error;
}

size_t console_unread() { return static_cast<size_t>(input_end - input_next); }

int console_read_error() { return input_error; }

bool console_ended() { return input_ended || output_error != 0; }

void write_text(std::string_view text) {
  assert(!room_given);
  // Nearly every text fits the room left, so it goes in with one copy and no loop.
  if (text.size() <= OUTPUT_SIZE - output_used && !port.terminal) {
    std::memcpy(output_buffer + output_used, text.data(), text.size());
    output_used += text.size();
    return;
  }
  while (!text.empty() && output_error == 0) {
    if (output_used == OUTPUT_SIZE) flush_output();
    const size_t count = std::min(text.size(), OUTPUT_SIZE - output_used);
    std::memcpy(output_buffer + output_used, text.data(), count);
    output_used += count;
    text.remove_prefix(count);
  }
  if (port.terminal) flush_output();
}

char* output_room(size_t size) {
  assert(!room_given && size <= OUTPUT_SIZE);
  if (size > OUTPUT_SIZE - output_used) flush_output();
  room_given = true;
  return output_buffer + output_used;
}

void output_written(const char* end) {
  assert(room_given && end >= output_buffer + output_used && end <= output_buffer + OUTPUT_SIZE);
  room_given = false;
  output_used = static_cast<size_t>(end - output_buffer);
  if (port.terminal) flush_output();
}

read_status read_number(int32_t* target) {
  const int first = skip_white();
  if (first < 0) return meet_end();
  const bool negative = first == '-';
  const size_t sign = (first == '-' || first == '+') ? 1 : 0;
  const int lead = peek(sign);
  if (lead < '0' || lead > '9') {
    discard_word();
    return read_status::not_a_number;
  }
  input_next += sign;

  unsigned base = 10;
  if (lead == '0') {
    const int second = peek(1);
    if ((second == 'x' || second == 'X') && digit_value(peek(2), 16) >= 0) {
      base = 16;
      input_next += 2;
    } else if (digit_value(second, 8) >= 0) {
      base = 8;
      ++input_next;
    } else {
      // A lone 0, or a 0 before a character of no base, such as the 8 of 089.
      ++input_next;
      *target = 0;
      return read_status::ok;
    }
  }

  const uint64_t value = take_digits(base);
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (value > limit) return read_status::out_of_range;
  *target =
      static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  return read_status::ok;
}

read_status read_word(char* buffer, size_t size) {
  if (skip_white() < 0) return meet_end();
  size_t kept = 0;
  bool too_long = false;
  do {
    // The loop works on local copies of the cursor and the end: stores into buffer might
    // otherwise change the globals, as far as the compiler knows, and it would reload them
    // for every byte.
    const char* next = input_next;
    const char* const end = input_end;
    while (next < end && !is_white(static_cast<unsigned char>(*next))) {
      if (kept + 1 < size) {
        buffer[kept++] = *next;
      } else {
        too_long = true;
      }
      ++next;
    }
    input_next = next;
  } while (input_next == input_end && refill());
  buffer[kept] = '\0';
  return too_long ? read_status::too_long : read_status::ok;
}

read_status read_char(char* target) {
  if (skip_white() < 0) return meet_end();
  *target = *input_next++;
  return read_status::ok;
}

void report_error(std::string_view what, int error) { report({what, ": ", std::strerror(error)}); }

void report_problem(std::string_view what) { report({what}); }
