// The whole dialogue, driven in-process from bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

namespace {

constexpr std::string_view MENU =
    "insert : 1\nupdate   : 2 \ndelete  :3\ndisplay  all  :4\nsearch  :5\n"
    " exit  from  program :6 \n";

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

TEST(Dialogue, MatchesEveryTranscriptWhateverTheRefillSize) {
  const std::vector<std::filesystem::path> cases = transcripts();
  ASSERT_FALSE(cases.empty()) << "no transcripts in " << TRANSCRIPT_DIR;
  for (const std::filesystem::path& in : cases) {
    const std::string input = read_file(in.string());
    const std::string expected =
        read_file(std::filesystem::path(in).replace_extension(".out").string());
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{7}, INPUT_SIZE}) {
      EXPECT_EQ(run_session(input, chunk), expected) << in.stem() << ", chunk " << chunk;
    }
  }
}

TEST(Dialogue, AFullDirectoryAddsNothingYetReadsTheAnswers) {
  std::string input;
  for (int i = 1; i <= 399; ++i) {
    input += "1 " + std::to_string(i) + " n" + std::to_string(i) + "\n";
  }
  const std::string output = run_session(input + "1 400 Extra 4");
  EXPECT_EQ(entry_count, 399);
  // The answers of the refused insert are not taken as menu choices.
  const std::string tail = "input telnuminput name***directory full***\n" + std::string(MENU) +
                           "\n teldnumber:1 name: n1\n ****************\n";
  ASSERT_NE(output.find(tail), std::string::npos);
  EXPECT_EQ(output.find("Extra"), std::string::npos);
  EXPECT_NE(output.find(" teldnumber:399 name: n399\n"), std::string::npos);
}

// The listing is laid out in batches; with the widest numbers and names, every entry of a full
// directory must still come out whole and in order.
TEST(Dialogue, ListsAFullDirectoryOfTheWidestEntries) {
  std::string input;
  std::string listing;
  for (int i = 1; i <= 399; ++i) {
    const std::string tel = std::to_string(INT32_MIN + i - 1);
    std::string name = std::to_string(i);
    name.insert(0, 29 - name.size(), 'w');
    input.append("1 ").append(tel).append(" ").append(name).append("\n");
    listing.append("\n teldnumber:").append(tel).append(" name: ").append(name);
    listing.append("\n ****************\n");
  }
  const std::string output = run_session(input + "4\n6\n");
  const std::string menu(MENU);
  ASSERT_GE(output.size(), listing.size() + 2 * menu.size());
  EXPECT_EQ(output.substr(output.size() - listing.size() - menu.size()), listing + menu);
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

// Where two texts first differ, or the length of the shorter when one begins the other.
size_t first_difference(const std::string& a, const std::string& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                             a.begin());
}

// The listing lays its entries out in batches straight into the output buffer, asking first
// for room for a whole batch. Whatever the size of a batch, one of the fills below leaves it a
// byte or a few short of the room it takes, or just enough.
TEST(Dialogue, ListsWholeHoweverFullTheOutputIs) {
  std::string listing;
  for (int slot = 1; slot <= 399; ++slot) {
    entry widest{INT32_MIN + slot - 1, {}};
    std::string name = std::to_string(slot);
    name.insert(0, 29 - name.size(), 'w');
    std::copy(name.begin(), name.end(), widest.name);
    store_entry(slot, widest);
    listing.append("\n teldnumber:").append(std::to_string(widest.tel)).append(" name: ");
    listing.append(name).append("\n ****************\n");
  }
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
    std::string output;
    console_open_memory("", &output);
    const std::string before(fill, '.');
    write_text(before);
    display_all(399);
    EXPECT_EQ(console_close(), 0) << "fill " << fill;
    const std::string expected = before + listing;
    EXPECT_TRUE(output == expected)
        << "fill " << fill << ": " << output.size() << " bytes where " << expected.size()
        << " were due, the first difference at byte " << first_difference(output, expected);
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
