// A comparison of long texts, such as whole sessions, that tells where they part rather than
// printing both.
#ifndef TELDIR_SUPPORT_SAME_TEXT_H
#define TELDIR_SUPPORT_SAME_TEXT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

/// Succeeds when got equals due; otherwise fails with both sizes and the first byte that differs.
inline testing::AssertionResult same_text(const std::string& got, const std::string& due) {
  if (got == due) return testing::AssertionSuccess();
  const auto first = std::mismatch(got.begin(), got.end(), due.begin(), due.end()).first;
  return testing::AssertionFailure()
         << got.size() << " bytes where " << due.size()
         << " were due, the first difference at byte " << static_cast<size_t>(first - got.begin());
}

#endif
