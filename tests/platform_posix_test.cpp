// The POSIX side of the platform layer: which descriptors are terminals. Windows has tests of
// its own, in windows/platform_windows_test.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "console/platform.h"

namespace {

TEST(PosixPlatform, OnlyATerminalIsATerminal) {
  std::array<int, 2> pipe_ends = {-1, -1};
  ASSERT_EQ(pipe(pipe_ends.data()), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(grantpt(controller), 0);
  ASSERT_EQ(unlockpt(controller), 0);
  char terminal_name[128];
  ASSERT_EQ(ptsname_r(controller, terminal_name, sizeof terminal_name), 0);

  const struct {
    const char* name;
    int fd;
    bool terminal;
  } cases[] = {
      {"the read end of a pipe", pipe_ends[0], false},
      {"the write end of a pipe", pipe_ends[1], false},
      {"a file", fileno(file), false},
      // A device, as a terminal is, but none.
      {"/dev/null", open("/dev/null", O_RDWR), false},
      {"a pseudo-terminal", open(terminal_name, O_RDWR | O_NOCTTY), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fd, 0);
    EXPECT_EQ(platform_is_terminal(c.fd), c.terminal);
  }
  for (const auto& c : cases) {
    if (c.fd != fileno(file)) close(c.fd);
  }
  (void)std::fclose(file);
  close(controller);
}

}  // namespace
