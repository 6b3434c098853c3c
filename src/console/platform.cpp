#include "console/platform.h"

#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The CRT counts in unsigned int; a short count is fine, callers loop.
unsigned clamp_size(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }
#endif

}  // namespace

long platform_read(int fd, char* buffer, size_t size) {
#ifdef _WIN32
  return _read(fd, buffer, clamp_size(size));
#else
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
#endif
}

long platform_write(int fd, const char* buffer, size_t size, int* error) {
#ifdef _WIN32
  const int put = _write(fd, buffer, clamp_size(size));
#else
  ssize_t put = 0;
  do {
    put = write(fd, buffer, size);
  } while (put < 0 && errno == EINTR);
#endif
  if (put < 0) *error = errno;
  return static_cast<long>(put);
}

bool platform_is_terminal(int fd) {
#ifdef _WIN32
  return _isatty(fd) != 0;
#else
  return isatty(fd) != 0;
#endif
}
