#include "console/console_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "console/menu.h"
#include "support/console_memory.h"
#include "support/same_text.h"
#include "support/session_texts.h"

namespace {

// The console hands its input over in chunks of these sizes, so that every number and word is
// also read across the boundary of a refill.
constexpr size_t CHUNKS[] = {1, 2, 3, INPUT_SIZE};

// What stays unread, as the words a later read would find, joined by single spaces.
std::string rest_words() {
  std::string rest;
  char word[64];
  while (read_word(word, sizeof word) != read_status::end) {
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  return rest;
}

// Names a case by its input and the chunks it was handed over in.
std::string where(std::string_view input, size_t chunk) {
  return '"' + std::string(input) + "\" in chunks of " + std::to_string(chunk);
}

struct number_case {
  const char* input;
  read_status status;
  int32_t value;  // what the target holds afterwards; 77 where it must keep its old value
  const char* rest;
};

const number_case NUMBER_CASES[] = {
    {"123", read_status::ok, 123, ""},
    {" \t\n\v\f\r42 next", read_status::ok, 42, "next"},
    {"+7", read_status::ok, 7, ""},
    {"-42", read_status::ok, -42, ""},
    {"0123", read_status::ok, 83, ""},
    {"-0123", read_status::ok, -83, ""},
    {"0x1F", read_status::ok, 31, ""},
    {"0X1f", read_status::ok, 31, ""},
    {"+0x1f", read_status::ok, 31, ""},
    {"089", read_status::ok, 0, "89"},
    {"0128", read_status::ok, 10, "8"},
    {"0", read_status::ok, 0, ""},
    {"00", read_status::ok, 0, ""},
    {"-0", read_status::ok, 0, ""},
    {"0x", read_status::ok, 0, "x"},
    {"0xg", read_status::ok, 0, "xg"},
    {"0x 5", read_status::ok, 0, "x 5"},
    {"0x1Fg", read_status::ok, 31, "g"},
    {"12ab cd", read_status::ok, 12, "ab cd"},
    {"2147483647", read_status::ok, 2147483647, ""},
    {"-2147483648", read_status::ok, INT32_MIN, ""},
    {"0x7fffffff", read_status::ok, 2147483647, ""},
    {"-0x80000000", read_status::ok, INT32_MIN, ""},
    {"017777777777", read_status::ok, 2147483647, ""},
    {"2147483648", read_status::out_of_range, 77, ""},
    {"-2147483649", read_status::out_of_range, 77, ""},
    {"0x80000000", read_status::out_of_range, 77, ""},
    {"020000000000", read_status::out_of_range, 77, ""},
    {"4294967297", read_status::out_of_range, 77, ""},
    {"99999999999999999999999999 5", read_status::out_of_range, 77, "5"},
    {"0xffffffffffffffffffffz", read_status::out_of_range, 77, "z"},
    // Past 2^64, in each base and with each sign: a value left to wrap there would read 2^64 as
    // 0 and 2^64 + 1 as 1. A power of the base well past 2^64 leaves 0 as well, plus 5 here.
    {"18446744073709551616", read_status::out_of_range, 77, ""},
    {"+18446744073709551617 next", read_status::out_of_range, 77, "next"},
    {"-18446744073709551617", read_status::out_of_range, 77, ""},
    {"02000000000000000000000", read_status::out_of_range, 77, ""},
    {"+02000000000000000000001 next", read_status::out_of_range, 77, "next"},
    {"-02000000000000000000001", read_status::out_of_range, 77, ""},
    {"0x10000000000000000", read_status::out_of_range, 77, ""},
    {"+0x10000000000000001 next", read_status::out_of_range, 77, "next"},
    {"-0x10000000000000001", read_status::out_of_range, 77, ""},
    {"1000000000000000000000000000000000000000000000000000000000000000000005x",
     read_status::out_of_range, 77, "x"},
    {"x", read_status::not_a_number, 77, ""},
    {"-", read_status::not_a_number, 77, ""},
    {"- 5", read_status::not_a_number, 77, "5"},
    {"+a b", read_status::not_a_number, 77, "b"},
    {"--5", read_status::not_a_number, 77, ""},
    {"abc\tdef", read_status::not_a_number, 77, "def"},
    {"", read_status::end, 77, ""},
    {" \r\n\t", read_status::end, 77, ""},
};

TEST(ReadNumber, ReadsByTheRules) {
  for (const number_case& c : NUMBER_CASES) {
    for (const size_t chunk : CHUNKS) {
      SCOPED_TRACE(where(c.input, chunk));
      std::string output;
      console_open_memory(c.input, &output, chunk);
      int32_t value = 77;
      EXPECT_EQ(read_number(&value), c.status);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(rest_words(), c.rest);
    }
  }
}

// A number in each base and form, what it reads as, the part of its text that stays unread, and
// the bytes that end it besides those in NEIGHBOURS.
struct number_form {
  const char* text;
  int32_t value;
  const char* unread;
  const char* also_ends;
};

const number_form NUMBER_FORMS[] = {
    {"129", 129, "", "aA"},    {"-129", -129, "", "aA"},   {"0127", 87, "", "89aA"},
    {"+0127", 87, "", "89aA"}, {"-0127", -87, "", "89aA"}, {"0x1Ff", 511, "", ""},
    {"-0X1fF", -511, "", ""},  {"0", 0, "", "89aA"},       {"0x", 0, "x", ""},
    {"-0X", 0, "X", ""},
};

// The bytes just outside the ranges of digits and hex letters, which end a number in any base.
constexpr std::string_view NEIGHBOURS = "/:;<=>?@G[\\`g{";

TEST(ReadNumber, LeavesTheByteThatEndsItUnread) {
  for (const number_form& form : NUMBER_FORMS) {
    for (const char stop : std::string(NEIGHBOURS) + form.also_ends) {
      // A digit after the stop shows a reader that skipped the stop and went on.
      const std::string input = std::string(form.text) + stop + "1";
      const std::string rest = std::string(form.unread) + stop + "1";
      for (const size_t chunk : CHUNKS) {
        SCOPED_TRACE(where(input, chunk));
        std::string output;
        console_open_memory(input, &output, chunk);
        int32_t value = 77;
        EXPECT_EQ(read_number(&value), read_status::ok);
        EXPECT_EQ(value, form.value);
        EXPECT_EQ(rest_words(), rest);
      }
    }
  }
}

TEST(ReadNumber, StreamsAHugeRunOfDigits) {
  const std::string input = std::string(3 * INPUT_SIZE + 5, '9') + " 6";
  std::string output;
  console_open_memory(input, &output);
  int32_t value = 77;
  EXPECT_EQ(read_number(&value), read_status::out_of_range);
  EXPECT_EQ(rest_words(), "6");
}

struct word_case {
  const char* input;
  read_status status;
  const char* word;
  const char* rest;
};

const word_case WORD_CASES[] = {
    {"Bob", read_status::ok, "Bob", ""},
    {"  Ann Lee", read_status::ok, "Ann", "Lee"},
    {"\r\n\ta\vb", read_status::ok, "a", "b"},
    {"Zo\xc3\xab!", read_status::ok, "Zo\xc3\xab!", ""},
    {"123", read_status::ok, "123", ""},
    {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxx", read_status::ok, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
    {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy next", read_status::too_long, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
     "next"},
    {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\nnext", read_status::too_long,
     "zzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "next"},
    {"", read_status::end, "", ""},
    {"\n\n  \f", read_status::end, "", ""},
};

TEST(ReadWord, ReadsUpToWhiteSpaceAndKeepsWhatFits) {
  for (const word_case& c : WORD_CASES) {
    for (const size_t chunk : CHUNKS) {
      SCOPED_TRACE(where(c.input, chunk));
      std::string output;
      console_open_memory(c.input, &output, chunk);
      char word[30] = "";
      EXPECT_EQ(read_word(word, sizeof word), c.status);
      EXPECT_STREQ(word, c.word);
      EXPECT_EQ(rest_words(), c.rest);
    }
  }
}

TEST(ReadWord, StreamsAHugeWordKeepingOnlyItsStart) {
  const std::string huge(5 * INPUT_SIZE, 'w');
  const std::string input = huge + "\nafter";
  std::string output;
  console_open_memory(input, &output);
  char word[30];
  EXPECT_EQ(read_word(word, sizeof word), read_status::too_long);
  EXPECT_EQ(std::string(word), huge.substr(0, 29));
  EXPECT_EQ(rest_words(), "after");
}

struct char_case {
  const char* input;
  read_status status;
  char value;
  const char* rest;
};

const char_case CHAR_CASES[] = {
    {"n", read_status::ok, 'n', ""},         {"  name", read_status::ok, 'n', "ame"},
    {"\n\t\r-5", read_status::ok, '-', "5"}, {"t 017", read_status::ok, 't', "017"},
    {"", read_status::end, '?', ""},         {" \n", read_status::end, '?', ""},
};

TEST(ReadChar, TakesTheFirstCharacterAfterWhiteSpace) {
  for (const char_case& c : CHAR_CASES) {
    for (const size_t chunk : CHUNKS) {
      SCOPED_TRACE(where(c.input, chunk));
      std::string output;
      console_open_memory(c.input, &output, chunk);
      char value = '?';
      EXPECT_EQ(read_char(&value), c.status);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(rest_words(), c.rest);
    }
  }
}

TEST(Console, EndsOnlyWhenAReadFindsNothing) {
  std::string output;
  console_open_memory("Bob", &output);
  char word[30];
  ASSERT_EQ(read_word(word, sizeof word), read_status::ok);
  // The word ran to the end of input, yet it was read whole: the end is met only by the next read.
  EXPECT_FALSE(console_ended());
  int32_t value = 0;
  EXPECT_EQ(read_number(&value), read_status::end);
  EXPECT_TRUE(console_ended());
  EXPECT_EQ(console_read_error(), 0);
}

TEST(Console, FlushesOutputBeforeItReadsAndAtClose) {
  std::string output;
  console_open_memory("5 6", &output, 1);
  write_text("prompt");
  int32_t value = 0;
  ASSERT_EQ(read_number(&value), read_status::ok);
  EXPECT_EQ(output, "prompt");
  write_text("after");
  EXPECT_EQ(console_close(), 0);
  EXPECT_EQ(output, "promptafter");
}

TEST(Console, WritesTextLargerThanItsBuffer) {
  std::string output;
  console_open_memory("", &output);
  const std::string big(2 * OUTPUT_SIZE + 3, 'a');
  write_text("<");
  write_text(big);
  EXPECT_EQ(console_close(), 0);
  EXPECT_EQ(output, "<" + big);
}

// Lays text out at room and returns the end of it.
char* lay_out(char* room, std::string_view text) {
  return std::copy(text.begin(), text.end(), room);
}

TEST(Console, LaysOutBytesInTheRoomItGives) {
  std::string output;
  console_open_memory("", &output);
  write_text("<");
  output_written(lay_out(output_room(3), "abc"));
  EXPECT_EQ(console_close(), 0);
  EXPECT_EQ(output, "<abc");
}

TEST(Console, FlushesFirstWhenTheRoomAskedForIsNotLeft) {
  std::string output;
  console_open_memory("", &output);
  const std::string most(OUTPUT_SIZE - 2, 'a');
  write_text(most);
  char* room = output_room(3);
  EXPECT_EQ(output, most);  // flushed, so that the room asked for is there in one piece
  output_written(lay_out(room, "xyz"));
  EXPECT_EQ(console_close(), 0);
  EXPECT_EQ(output, most + "xyz");
}

// A port for the tests in which reading or writing goes wrong. Reads hand the input over at
// most read_chunk bytes at a time; once it is used up, the next read fails with read_error, or
// ends when that is 0, and any read after that ends. Writes take at most write_chunk bytes each,
// and once write_budget bytes are taken they fail with write_error, or take nothing when that is 0.
struct fake_port {
  std::string_view input;
  size_t read_chunk = INPUT_SIZE;
  int read_error = 0;
  size_t write_chunk = SIZE_MAX;
  size_t write_budget = SIZE_MAX;
  int write_error = 0;
  bool terminal = false;

  std::string output;
  int reads = 0;
  bool read_ended = false;
  int reads_at_end = 0;       // reads made up to the one that ended or failed
  std::string output_at_end;  // what had been written by then
  bool write_failed = false;
  int reads_at_write_failure = 0;
  int writes_after_failure = 0;
};

fake_port fake;

long fake_read(char* buffer, size_t size, int* error) {
  ++fake.reads;
  const size_t count = std::min({size, fake.read_chunk, fake.input.size()});
  if (count > 0) {
    std::copy_n(fake.input.data(), count, buffer);
    fake.input.remove_prefix(count);
    return static_cast<long>(count);
  }
  const bool first = !fake.read_ended;
  if (first) {
    fake.read_ended = true;
    fake.reads_at_end = fake.reads;
    fake.output_at_end = fake.output;
  }
  // A console that read on after a failure would find the end, not hang on the error.
  if (!first || fake.read_error == 0) return 0;
  *error = fake.read_error;
  return -1;
}

long fake_write(const char* data, size_t size, int* error) {
  if (fake.write_failed) ++fake.writes_after_failure;
  const size_t count = std::min({size, fake.write_chunk, fake.write_budget});
  if (count > 0) {
    fake.output.append(data, count);
    fake.write_budget -= count;
    return static_cast<long>(count);
  }
  if (!fake.write_failed) {
    fake.write_failed = true;
    fake.reads_at_write_failure = fake.reads;
  }
  if (fake.write_error == 0) return 0;
  *error = fake.write_error;
  return -1;
}

// Points the console at a fake port set up as setup says.
void open_fake(const fake_port& setup) {
  fake = setup;
  console_open({fake_read, fake_write, setup.terminal});
}

// Runs a whole session on input held in memory and returns its output.
std::string memory_session(std::string_view input, size_t chunk = INPUT_SIZE) {
  std::string output;
  console_open_memory(input, &output, chunk);
  main_menu();
  EXPECT_EQ(console_close(), 0) << '"' << input << '"';
  return output;
}

// A session that fills the directory with its widest entries, then lists, searches, edits and
// deletes, and lists again.
std::string busy_session() {
  return widest_entries_input() +
         "4\n5 n wwwwwwwwwwwwwwwwwwwwwwwwwww12\n5 t -2147483647\n2 -2147483646 Renamed\n"
         "3 -2147483645\n1 0x7fffffff Extra\n4\n6\n";
}

TEST(Port, WritesTakenInPiecesGiveTheSameOutput) {
  const std::string input = busy_session();
  const std::string whole = memory_session(input);
  for (const bool terminal : {false, true}) {
    for (const size_t write_chunk : {size_t{1}, size_t{3}, OUTPUT_SIZE - 1}) {
      SCOPED_TRACE(testing::Message()
                   << "terminal " << terminal << ", write_chunk " << write_chunk);
      fake_port setup;
      setup.input = input;
      setup.write_chunk = write_chunk;
      setup.terminal = terminal;
      open_fake(setup);
      main_menu();
      EXPECT_EQ(console_close(), 0);
      EXPECT_TRUE(same_text(fake.output, whole));
    }
  }
}

struct write_failure_case {
  size_t budget;  // the bytes the port takes before its writes fail
  int error;      // what they fail with; 0 where they take nothing
  int reported;   // what console_close returns
};

const write_failure_case WRITE_FAILURE_CASES[] = {
    {0, 0, EIO},       {1, 0, EIO},           {150, 0, EIO},        {4000, 0, EIO},
    {0, EPIPE, EPIPE}, {150, ENOSPC, ENOSPC}, {4000, EPIPE, EPIPE},
};

TEST(Port, AFailedWriteEndsTheSessionAndNothingMoreIsReadOrWritten) {
  std::string input;
  for (int i = 0; i < 60; ++i) input += "0\n";
  input += "1 5 Ann\n4\n5 n Ann\n6\n";
  const std::string whole = memory_session(input);
  for (const write_failure_case& c : WRITE_FAILURE_CASES) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", error " << c.error);
    fake_port setup;
    setup.input = input;
    setup.read_chunk = 2;
    setup.write_budget = c.budget;
    setup.write_error = c.error;
    open_fake(setup);
    main_menu();
    EXPECT_TRUE(console_ended());
    EXPECT_EQ(console_close(), c.reported);
    EXPECT_EQ(fake.output, whole.substr(0, c.budget));
    EXPECT_TRUE(fake.write_failed);
    EXPECT_EQ(fake.reads, fake.reads_at_write_failure);
    EXPECT_EQ(fake.writes_after_failure, 0);
  }
}

struct read_failure_case {
  const char* input;  // what is read before the read that fails
  size_t chunk;
  int error;
};

const read_failure_case READ_FAILURE_CASES[] = {
    {"", INPUT_SIZE, EIO},  {"1 5 Ann\n4\n", 3, EIO}, {"1 5 Ann\n4\n", INPUT_SIZE, EISDIR},
    {"1 5", 1, EBADF},      {"1 5 Ann\n5 n", 2, EIO}, {"0x1", 1, EIO},
    {"1 -", 1, ECONNRESET}, {"4 ", INPUT_SIZE, EIO},
};

TEST(Port, AFailedReadEndsTheSessionAsTheEndOfInputDoes) {
  for (const read_failure_case& c : READ_FAILURE_CASES) {
    SCOPED_TRACE(where(c.input, c.chunk));
    fake_port setup;
    setup.input = c.input;
    setup.read_chunk = c.chunk;
    open_fake(setup);
    main_menu();
    EXPECT_EQ(console_read_error(), 0);
    EXPECT_EQ(console_close(), 0);
    const fake_port at_end = fake;
    EXPECT_EQ(at_end.output, memory_session(c.input, c.chunk));

    setup.read_error = c.error;
    open_fake(setup);
    main_menu();
    EXPECT_TRUE(console_ended());
    EXPECT_EQ(console_read_error(), c.error);
    // What was written before the failed read was out by then, and nothing was read after it.
    EXPECT_EQ(fake.output_at_end, at_end.output_at_end);
    EXPECT_EQ(fake.reads, fake.reads_at_end);
    EXPECT_EQ(fake.reads, at_end.reads);
    EXPECT_EQ(console_close(), 0);
    EXPECT_EQ(console_read_error(), c.error);
    EXPECT_EQ(fake.output, at_end.output);
  }
}

// One write of a text, or of bytes laid out in room asked for.
struct terminal_write {
  bool laid_out;
  size_t size;
};

// Names the writes of a terminal case, as "text 1, room 65536".
std::string describe(const std::vector<terminal_write>& writes) {
  std::string text;
  for (const terminal_write& w : writes) {
    if (!text.empty()) text += ", ";
    text += (w.laid_out ? "room " : "text ") + std::to_string(w.size);
  }
  return text;
}

TEST(Port, EveryWriteReachesATerminalAtOnce) {
  const std::vector<terminal_write> cases[] = {
      {{false, 1}},
      {{false, 2}},
      {{false, OUTPUT_SIZE - 1}},
      {{false, OUTPUT_SIZE}},
      {{false, OUTPUT_SIZE + 1}},
      {{false, 2 * OUTPUT_SIZE + 1}},
      {{true, 1}},
      {{true, OUTPUT_SIZE - 1}},
      {{true, OUTPUT_SIZE}},
      {{false, 1}, {false, 1}, {false, 1}},
      {{false, OUTPUT_SIZE - 1}, {false, 1}, {false, 2}},
      {{false, 1}, {true, OUTPUT_SIZE}, {false, 1}},
      {{true, 3}, {false, OUTPUT_SIZE - 3}, {true, 1}, {false, OUTPUT_SIZE}},
  };
  for (const std::vector<terminal_write>& writes : cases) {
    SCOPED_TRACE(describe(writes));
    fake_port setup;
    setup.terminal = true;
    open_fake(setup);
    std::string written;
    for (size_t i = 0; i < writes.size(); ++i) {
      // Each write has bytes of its own, so that a write out of order shows too.
      const std::string text(writes[i].size, static_cast<char>('a' + i));
      if (writes[i].laid_out) {
        output_written(lay_out(output_room(text.size()), text));
      } else {
        write_text(text);
      }
      written += text;
      EXPECT_TRUE(same_text(fake.output, written)) << "after write " << i + 1;
    }
    EXPECT_EQ(console_close(), 0);
    EXPECT_TRUE(same_text(fake.output, written));
  }
}

// Ways a first session can be left without a close, each with a part of the console's state
// that the next open must clear.
struct left_session {
  const char* how;
  void (*leave)();
};

TEST(Console, OpensAgainWithNothingLeftOfTheSessionBefore) {
  const left_session ways[] = {
      {"with output buffered",
       [] {
         open_fake({});
         write_text("first");
       }},
      {"with room given and nothing laid out",
       [] {
         open_fake({});
         output_room(5);
       }},
      {"with input unread",
       [] {
         fake_port setup;
         setup.input = "1 2 3 unread";
         open_fake(setup);
         int32_t value = 0;
         read_number(&value);
       }},
      {"after a failed write",
       [] {
         fake_port setup;
         setup.input = "1 2";
         setup.write_budget = 2;
         setup.write_error = EPIPE;
         open_fake(setup);
         write_text("first");
         int32_t value = 0;
         read_number(&value);
         write_text("more");
       }},
      {"after a failed read",
       [] {
         fake_port setup;
         setup.input = "1";
         setup.read_error = EIO;
         open_fake(setup);
         int32_t value = 0;
         read_number(&value);
         read_number(&value);
         write_text("first");
       }},
  };
  for (const left_session& first : ways) {
    SCOPED_TRACE(first.how);
    first.leave();
    const std::string first_output = fake.output;
    std::string output;
    console_open_memory("5 after", &output, 1);
    EXPECT_FALSE(console_ended());
    EXPECT_EQ(console_read_error(), 0);
    write_text("second ");
    int32_t value = 77;
    EXPECT_EQ(read_number(&value), read_status::ok);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(output, "second ");
    write_text("done");
    EXPECT_EQ(rest_words(), "after");
    EXPECT_EQ(console_read_error(), 0);
    EXPECT_EQ(console_close(), 0);
    EXPECT_EQ(output, "second done");
    EXPECT_EQ(fake.output, first_output) << "the first port was written again";
  }
}

#ifndef NDEBUG
// Between output_room and output_written the bytes laid out are not yet counted, so a write, a
// read (which flushes first), a close or a second room would send the buffer without them or
// lay out over them. Builds with assertions stop there.
TEST(ConsoleDeathTest, AllowsNothingBetweenRoomAndWritten) {
  const struct {
    const char* what;
    void (*between)();
  } cases[] = {
      {"write_text", [] { write_text("x"); }},
      {"read_number",
       [] {
         int32_t value = 0;
         (void)read_number(&value);
       }},
      {"console_close", [] { (void)console_close(); }},
      {"output_room", [] { (void)output_room(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(
        {
          std::string output;
          console_open_memory("5", &output);
          (void)output_room(3);
          c.between();
        },
        "room_given");
  }
}
#endif

}  // namespace
