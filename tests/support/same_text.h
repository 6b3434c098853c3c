// Comparisons of long texts, such as whole sessions, that tell where they part rather than
// printing both.
#ifndef TELDIR_SUPPORT_SAME_TEXT_H
#define TELDIR_SUPPORT_SAME_TEXT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Succeeds when got equals due; otherwise fails with both sizes and the first byte that differs.
inline testing::AssertionResult same_text(const std::string& got, const std::string& due) {
  if (got == due) return testing::AssertionSuccess();
  const auto first = std::mismatch(got.begin(), got.end(), due.begin(), due.end()).first;
  return testing::AssertionFailure()
         << got.size() << " bytes where " << due.size()
         << " were due, the first difference at byte " << static_cast<size_t>(first - got.begin());
}

namespace same_text_detail {

/// Returns the lines of text, each with its line break, the last one without when text ends
/// with none.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

/// Returns line with its backslashes and every byte outside printable ASCII, its line break
/// too, escaped as in a C string, so that white space at its end and a missing line break show.
inline std::string shown_line(std::string_view line) {
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte > 0x7e) {
      constexpr std::string_view DIGITS = "0123456789abcdef";
      shown.append("\\x").append(1, DIGITS[byte / 16]).append(1, DIGITS[byte % 16]);
    } else {
      shown += c;
    }
  }
  return shown;
}

/// Whether due from due_at and got from got_at agree for around lines, or to both their ends.
inline bool agree(const std::vector<std::string_view>& due,
                  const std::vector<std::string_view>& got, size_t due_at, size_t got_at,
                  size_t around) {
  if (due_at > due.size() || got_at > got.size()) return false;
  for (size_t i = 0; i < around; ++i) {
    const bool due_has = due_at + i < due.size();
    const bool got_has = got_at + i < got.size();
    if (!due_has || !got_has) return due_has == got_has;
    if (due[due_at + i] != got[got_at + i]) return false;
  }
  return true;
}

/// How many lines of due and of got differ from the first line that does, and whether the two
/// agree again after them.
struct differing_run {
  size_t due;
  size_t got;
  bool rejoined;
};

/// Returns the shortest run of lines from first after which due and got agree again, as a line
/// too many or too few shifts the rest; failing that within a few lines, around + 1 of each.
inline differing_run run_from(const std::vector<std::string_view>& due,
                              const std::vector<std::string_view>& got, size_t first,
                              size_t around) {
  for (size_t skipped = 1; skipped <= 4 * around; ++skipped) {
    for (size_t on_due = 0; on_due <= skipped; ++on_due) {
      if (agree(due, got, first + on_due, first + skipped - on_due, around)) {
        return {on_due, skipped - on_due, true};
      }
    }
  }
  return {around + 1, around + 1, false};
}

/// Adds to failure lines from to end (as far as lines go), each on a line of its own after sign.
inline void add_lines(testing::AssertionResult& failure, char sign,
                      const std::vector<std::string_view>& lines, size_t from, size_t end) {
  for (size_t line = from; line < std::min(end, lines.size()); ++line) {
    failure << "\n" << sign << shown_line(lines[line]);
  }
}

}  // namespace same_text_detail

/// Succeeds when got, teldir's output, equals due, the expected; otherwise fails showing, as a
/// unified diff would, the first lines that differ, "-" the expected and "+" teldir's, between
/// the two lines before them and the two after, each line escaped as in a C string.
inline testing::AssertionResult same_lines(const std::string& got, const std::string& due) {
  using same_text_detail::add_lines;
  if (got == due) return testing::AssertionSuccess();
  const std::vector<std::string_view> written = same_text_detail::lines_of(got);
  const std::vector<std::string_view> expected = same_text_detail::lines_of(due);
  const size_t first = static_cast<size_t>(
      std::mismatch(expected.begin(), expected.end(), written.begin(), written.end()).first -
      expected.begin());
  constexpr size_t AROUND = 2;
  const same_text_detail::differing_run run =
      same_text_detail::run_from(expected, written, first, AROUND);
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "line " << first + 1 << " of " << expected.size() << " expected is the first to differ"
          << " (teldir wrote " << written.size() << "; -expected +teldir):";
  add_lines(failure, ' ', expected, first > AROUND ? first - AROUND : 0, first);
  add_lines(failure, '-', expected, first, first + run.due);
  add_lines(failure, '+', written, first, first + run.got);
  if (run.rejoined) add_lines(failure, ' ', expected, first + run.due, first + run.due + AROUND);
  return failure;
}

#endif
