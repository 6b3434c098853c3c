// The whole dialogue, driven in-process from bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_io.h"
#include "console/dialogues.h"
#include "console/menu.h"
#include "directory/entry_table.h"
#include "support/console_memory.h"
#include "support/same_text.h"
#include "support/session_texts.h"

namespace {

// Runs a whole session on input, handed over chunk bytes at a time, and returns its output.
std::string run_session(const std::string& input, size_t chunk = INPUT_SIZE) {
  std::string output;
  console_open_memory(input, &output, chunk);
  EXPECT_EQ(main_menu(), 0);
  EXPECT_EQ(console_close(), 0);
  return output;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The transcripts that the end-to-end tests also run against the executable.
std::vector<std::filesystem::path> transcripts() {
  std::vector<std::filesystem::path> found;
  for (const auto& file : std::filesystem::directory_iterator(TRANSCRIPT_DIR)) {
    if (file.path().extension() == ".in") found.push_back(file.path());
  }
  return found;
}

// The refill sizes that part from the expected output in one way, and how.
struct parting {
  std::vector<size_t> sizes;
  std::string how;
};

// Returns the sizes as a list to read: "1", "1 and 2", "1, 2 and 7".
std::string listed(const std::vector<size_t>& sizes) {
  std::string list;
  for (size_t at = 0; at < sizes.size(); ++at) {
    if (at > 0) list += at + 1 == sizes.size() ? " and " : ", ";
    list += std::to_string(sizes[at]);
  }
  return list;
}

TEST(Dialogue, MatchesEveryTranscriptWhateverTheRefillSize) {
  const std::vector<std::filesystem::path> cases = transcripts();
  ASSERT_FALSE(cases.empty()) << "no transcripts in " << TRANSCRIPT_DIR;
  for (const std::filesystem::path& in : cases) {
    const std::string input = read_file(in.string());
    const std::string expected =
        read_file(std::filesystem::path(in).replace_extension(".out").string());
    // A fault mostly shows alike at every refill size; its diff is shown once, naming them all.
    std::vector<parting> partings;
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{7}, INPUT_SIZE}) {
      const testing::AssertionResult same = same_lines(run_session(input, chunk), expected);
      if (same) continue;
      const auto alike = std::find_if(partings.begin(), partings.end(),
                                      [&](const parting& p) { return p.how == same.message(); });
      if (alike != partings.end()) {
        alike->sizes.push_back(chunk);
      } else {
        partings.push_back({{chunk}, same.message()});
      }
    }
    for (const parting& p : partings) {
      ADD_FAILURE() << in.stem().string() << ", refill size" << (p.sizes.size() > 1 ? "s " : " ")
                    << listed(p.sizes) << ": " << p.how;
    }
  }
}

// A session that types a name, and all that it must write.
struct name_case {
  const char* label;
  std::string typed;
  std::string written;
};

// Returns what a listing of the one entry tel, name writes.
std::string listing_of(const std::string& tel, const std::string& name) {
  return "\n teldnumber:" + tel + " name: " + name + "\n ****************\n";
}

// A name holds at most 29 bytes, in an insert as in an edit. The lengths are spelled out rather
// than taken from NAME_SIZE, so that a field one byte wider or narrower fails here.
TEST(Dialogue, TakesANameOf29BytesAndRefusesOneOf30) {
  const std::string menu(MENU);
  const std::string name_29(29, 'n');
  const std::string name_30(30, 'n');
  const std::string inserted = menu + "input telnuminput name" + menu;
  const std::string edit = "input teldnumber for editinput new teldnuminput new name";
  const name_case cases[] = {
      {"insert, 29 bytes", "1 5 " + name_29 + "\n", inserted + listing_of("5", name_29) + menu},
      {"insert, 30 bytes", "1 5 " + name_30 + "\n",
       menu + "input telnuminput name***name too long***\n" + menu + menu},
      {"edit, 29 bytes", "1 5 Bob\n2 5 7 " + name_29 + "\n",
       inserted + edit + menu + listing_of("7", name_29) + menu},
      {"edit, 30 bytes", "1 5 Bob\n2 5 7 " + name_30 + "\n",
       inserted + edit + "***name too long***\n" + menu + listing_of("5", "Bob") + menu},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(same_lines(run_session(c.typed + "4\n6\n"), c.written));
  }
}

TEST(Dialogue, AHugeNameIsRefusedAndTheSessionGoesOn) {
  const std::string huge(10 * INPUT_SIZE + 1, 'h');
  const std::string output = run_session("1 5 " + huge + "\n4\n1 6 Short\n4\n6\n");
  const std::string menu(MENU);
  EXPECT_EQ(output, menu + "input telnuminput name***name too long***\n" + menu + menu +
                        "input telnuminput name" + menu +
                        "\n teldnumber:6 name: Short\n ****************\n" + menu);
}

TEST(Dialogue, EachSessionStartsEmpty) {
  run_session("1 5 Ann\n6\n");
  EXPECT_EQ(entry_count, 1);
  EXPECT_EQ(run_session("4\n6\n"), std::string(MENU) + std::string(MENU));
}

// The listing lays its entries out in batches straight into the output buffer, asking first
// for room for a whole batch. Whatever the size of a batch, one of the fills below leaves it a
// byte or a few short of the room it takes, or just enough.
TEST(Dialogue, ListsWholeHoweverFullTheOutputIs) {
  for (int slot = 1; slot <= 399; ++slot) {
    const widest_entry e = widest_entry_for(slot);
    entry widest{e.tel, {}};
    std::copy(e.name.begin(), e.name.end(), widest.name);
    store_entry(slot, widest);
  }
  const std::string listing = widest_entries_listing(399);
  const size_t width = listing.size() / 399;
  ASSERT_EQ(listing.size(), 399 * width);  // every entry takes as much room as the others

  std::vector<size_t> fills;
  for (size_t fill = OUTPUT_SIZE - 200; fill <= OUTPUT_SIZE; ++fill) fills.push_back(fill);
  for (size_t entries = 1; entries <= 399; ++entries) {
    for (size_t short_by = 0; short_by <= 3; ++short_by) {
      fills.push_back(OUTPUT_SIZE - entries * width + short_by);
    }
  }
  for (const size_t fill : fills) {
    SCOPED_TRACE(testing::Message() << "fill " << fill);
    std::string output;
    console_open_memory("", &output);
    const std::string before(fill, '.');
    write_text(before);
    display_all(399);
    EXPECT_EQ(console_close(), 0);
    EXPECT_TRUE(same_text(output, before + listing));
  }
}

// A script whose tokens each come to lie across the end of a full input buffer, for one of the
// offsets below: a choice, a signed hex number, an octal one, a name, a search's letter.
TEST(Dialogue, ReadsEachTokenAcrossTheEndOfAFullInputBuffer) {
  const std::string script =
      "1 -0x1F Bob\n1 +0123 wwwwwwwwwwwwwwwwwwwwwwwwwwwww\n5 n Bob\n5 t 0123\n2 -31 0x7fffffff "
      "Ann\n4\n";
  const std::string expected = run_session(script + "6\n");
  for (size_t offset = INPUT_SIZE - script.size() - 2; offset <= INPUT_SIZE + 40; ++offset) {
    // The blanks after the script leave more input than room for the refill that completes the
    // token at the edge.
    std::string input(offset, ' ');
    input.append(script).append(INPUT_SIZE + 10, ' ').append("6\n");
    for (const size_t chunk : {INPUT_SIZE, INPUT_SIZE - 1, INPUT_SIZE / 2}) {
      const std::string output = run_session(input, chunk);
      EXPECT_EQ(output, expected) << "offset " << offset << ", chunk " << chunk;
    }
  }
}

}  // namespace
