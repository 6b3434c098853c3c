// The Windows platform layer where the C runtime falls short or fails, as Windows may and Wine
// never does: Wine's _write writes all or fails with the system errors of Wine's own pipes, and
// its _close never fails. This file builds src/console/platform.cpp once more with its calls of
// _write, _lseeki64 and _close going to stand-ins that can take fewer bytes or fail, and
// otherwise do what the C runtime does; so its executable must not link teldir_core, whose
// platform.cpp would define the same functions.
//
// Built only for Windows; the guard keeps the file empty for the Linux compile database that
// clang-tidy reads.
#ifdef _WIN32

// Every header that platform.cpp includes comes first, so that the names redefined below
// rename its calls only, never a declaration.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <winerror.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "console/platform.h"
#include "test_files.h"

namespace {

// What the next call of each stand-in does; once made, the call goes back to doing what the C
// runtime does.
int next_write_limit = -1;  // when not -1, the write takes at most this many bytes
int next_seek_error = 0;    // when not 0, the move fails with this error number
int next_close_error = 0;   // when not 0, the close fails with this error number, and
                            // the descriptor is closed all the same
// When not 0, the write takes nothing and fails with this _doserrno, and next_write_error as
// errno: the C runtime sets both.
unsigned long next_write_system_error = 0;
int next_write_error = 0;

int write_failing(int fd, const void* buffer, unsigned count) {
  const int limit = std::exchange(next_write_limit, -1);
  const unsigned long system_error = std::exchange(next_write_system_error, 0);
  const int error = std::exchange(next_write_error, 0);
  if (system_error != 0) {
    _doserrno = system_error;
    errno = error;
    return -1;
  }
  if (limit >= 0 && count > static_cast<unsigned>(limit)) count = static_cast<unsigned>(limit);
  return _write(fd, buffer, count);
}

__int64 seek_failing(int fd, __int64 offset, int origin) {
  const int error = std::exchange(next_seek_error, 0);
  if (error == 0) return _lseeki64(fd, offset, origin);
  errno = error;
  return -1;
}

// A network file system may report a lost write only at close, and the descriptor is gone then
// all the same.
int close_failing(int fd) {
  const int error = std::exchange(next_close_error, 0);
  const int closed = _close(fd);
  if (error == 0) return closed;
  errno = error;
  return -1;
}

}  // namespace

// The names of the C runtime are reserved, but renaming them is the point here.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#define _write write_failing
#define _lseeki64 seek_failing
#define _close close_failing
// NOLINTNEXTLINE(bugprone-suspicious-include): built here with the stand-ins above.
#include "console/platform.cpp"
#undef _write
#undef _lseeki64
#undef _close
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

constexpr std::string_view BYTES = "0123456789";

// The files the tests make lie in the folder they run in, named after what they hold.
std::string file_path(const char* name) { return std::string("platform_faults_") + name; }

// The caller writes the rest itself; a short count taken for a failure would drop it.
TEST(WindowsPlatformFaults, ShortWriteGivesHowManyBytesWereTaken) {
  const struct {
    const char* name;
    int taken;
  } cases[] = {{"one byte", 1}, {"all but one", static_cast<int>(BYTES.size()) - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open_written(file_path("short_write"), "", _O_WRONLY);
    ASSERT_GE(fd, 0);
    next_write_limit = c.taken;
    int error = 0;
    EXPECT_EQ(platform_write(fd, BYTES.data(), BYTES.size(), &error), c.taken);
    _close(fd);
    EXPECT_EQ(contents(file_path("short_write")), BYTES.substr(0, static_cast<size_t>(c.taken)));
  }
}

// The C runtime names a pipe whose reader has gone "Invalid argument", which would blame teldir's
// own call; the write error must say "Broken pipe". Each pipe's row has errno EINVAL, so that
// only the system's error can make it EPIPE; any other failure keeps its errno.
TEST(WindowsPlatformFaults, FailedWriteGivesEpipeWhenTheReaderHasGoneAndItsErrorOtherwise) {
  const struct {
    const char* name;
    unsigned long system_error;
    int error;
    int reported;
  } cases[] = {
      {"no data, as Windows says", ERROR_NO_DATA, EINVAL, EPIPE},
      {"broken pipe", ERROR_BROKEN_PIPE, EINVAL, EPIPE},
      {"pipe not connected, as Wine says", ERROR_PIPE_NOT_CONNECTED, EINVAL, EPIPE},
      {"disk full", ERROR_DISK_FULL, ENOSPC, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open_written(file_path("failed_write"), "", _O_WRONLY);
    ASSERT_GE(fd, 0);
    next_write_system_error = c.system_error;
    next_write_error = c.error;
    int error = 0;
    EXPECT_EQ(platform_write(fd, BYTES.data(), BYTES.size(), &error), -1);
    EXPECT_EQ(error, c.reported);
    _close(fd);
  }
}

TEST(WindowsPlatformFaults, FailedMoveOfFileOffsetGivesItsError) {
  for (const int failure : {EINVAL, EBADF}) {
    SCOPED_TRACE(failure);
    const int fd = open_written(file_path("seek"), BYTES, _O_RDONLY);
    ASSERT_GE(fd, 0);
    char taken[4];
    ASSERT_EQ(_read(fd, taken, sizeof taken), static_cast<int>(sizeof taken));
    next_seek_error = failure;
    EXPECT_EQ(platform_give_back(fd, 2), failure);
    _close(fd);
  }
}

TEST(WindowsPlatformFaults, FailedCloseGivesItsError) {
  for (const int failure : {EIO, ENOSPC}) {
    SCOPED_TRACE(failure);
    const int fd = open_written(file_path("close"), "", _O_WRONLY);
    ASSERT_GE(fd, 0);
    next_close_error = failure;
    EXPECT_EQ(platform_close(fd), failure);
  }
}

}  // namespace

#endif
