// Reading numbers, words and characters from the console, and writing to it.
//
// Input and output both go through buffers of teldir's own. Everything written is flushed
// before more input is asked for, when the output buffer fills, and at close, so every prompt
// is visible before teldir waits; on a terminal each write is flushed at once as well.
#ifndef TELDIR_CONSOLE_CONSOLE_IO_H
#define TELDIR_CONSOLE_CONSOLE_IO_H

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The most that one read from the system asks for, and the size of the output buffer.
constexpr size_t INPUT_SIZE = size_t{64} * 1024;
constexpr size_t OUTPUT_SIZE = size_t{64} * 1024;

/// How a read went.
enum class read_status {
  ok,            ///< the value was read
  end,           ///< input ended or failed, or output failed, before a value was found
  not_a_number,  ///< a number was due and the input did not start one; that word was discarded
  out_of_range,  ///< the number read lies outside the signed 32-bit range
  too_long,      ///< the word did not fit its buffer; the rest of it was discarded
};

/// Where the console reads from and writes to: read and write act as platform_read and
/// platform_write do on a descriptor, and terminal tells whether each write is flushed at once.
struct console_port {
  long (*read)(char* buffer, size_t size, int* error);
  long (*write)(const char* data, size_t size, int* error);
  bool terminal;
};

/// Points the console at the port opened, with nothing read or written yet and no error left
/// from an earlier session, closed or not.
void console_open(const console_port& opened);

/// Points the console at the standard input and output.
void console_open_standard();

/// Flushes what is still buffered; returns 0, or the system's error number of the first write
/// that failed.
int console_close();

/// Returns how many bytes have come from the source but are not yet taken.
size_t console_unread();

/// Returns 0, or the system's error number of the read that failed; a failed read ends the
/// input as its end does.
int console_read_error();

/// Tells whether a read has met the end of input or failed, or a write has failed; nothing more
/// is then read or written.
bool console_ended();

/// Writes text as it stands.
void write_text(std::string_view text);

/// Returns room for size bytes (at most OUTPUT_SIZE) at the end of the output, flushing what is
/// buffered first when there is less; what is laid out there counts only from output_written.
/// Nothing else may be written, read or flushed until then: debug builds assert it.
char* output_room(size_t size);

/// Writes the bytes laid out from where output_room last pointed up to end, which lies within
/// the room given.
void output_written(const char* end);

/// Skips white space and reads an integer: an optional sign directly before the first digit,
/// then hex after 0x or 0X, octal after a leading 0, or decimal. The first character that does
/// not belong to the number stays unread. target changes only when the result is ok.
read_status read_number(int32_t* target);

/// Skips white space and reads the word up to the next white space, which stays unread. The
/// word and a zero go into buffer, which holds size bytes; a longer word leaves its first
/// size - 1 bytes there and gives too_long.
read_status read_word(char* buffer, size_t size);

/// Skips white space and reads the next character, whatever it is.
read_status read_char(char* target);

/// Writes "teldir: ", what failed (such as "write error"), ": ", the system's reason for error
/// and a line break to standard error.
void report_error(std::string_view what, int error);

/// Writes "teldir: ", what is wrong and a line break to standard error, as report_error does
/// where there is no system's reason to give.
void report_problem(std::string_view what);

#endif
