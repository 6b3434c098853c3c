#include "console/platform.h"

#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The CRT counts in unsigned int; a short count is fine, callers loop.
unsigned clamp_size(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }
#endif

}  // namespace

void platform_open_standard() {
#ifdef _WIN32
  // Text-mode input would end at a Ctrl-Z byte in a pipe or a file; in binary mode the bytes
  // read are those of POSIX, and the "\r" of "\r\n" is white space. A console still ends
  // input when a line starts with Ctrl-Z. Output keeps the Windows line breaks of text mode.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_TEXT);
#endif
}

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
