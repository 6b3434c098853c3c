#include "console/platform.h"

#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The CRT counts in unsigned int; a short count is fine, callers loop.
unsigned clamp_size(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }
#else
// Waits until fd is ready for events; returns 0, or the error number of a poll that failed.
int wait_until_ready(int fd, short events) {
  pollfd ready = {fd, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Makes call, a read or a write on fd, until it succeeds or fails for good: an interrupted call
// is made again, and so is one that found fd not ready, once fd is ready for events. Returns
// what call returned, or -1 with the error number in *error.
template <typename Call>
long until_done(int fd, short events, int* error, Call call) {
  for (;;) {
    const ssize_t done = call();
    if (done >= 0) return static_cast<long>(done);
    int failure = errno;
    if (failure == EAGAIN || failure == EWOULDBLOCK) {
      failure = wait_until_ready(fd, events);
    } else if (failure == EINTR) {
      failure = 0;
    }
    if (failure != 0) {
      *error = failure;
      return -1;
    }
  }
}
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

long platform_read(int fd, char* buffer, size_t size, int* error) {
#ifdef _WIN32
  const int got = _read(fd, buffer, clamp_size(size));
  if (got < 0) *error = errno;
  return got;
#else
  return until_done(fd, POLLIN, error, [&] { return read(fd, buffer, size); });
#endif
}

long platform_write(int fd, const char* buffer, size_t size, int* error) {
#ifdef _WIN32
  const int put = _write(fd, buffer, clamp_size(size));
  if (put < 0) {
    // The C runtime names a pipe whose reader has gone "Invalid argument"; the system's own
    // error, which it keeps in _doserrno, tells that case apart. Windows says ERROR_NO_DATA,
    // Wine ERROR_PIPE_NOT_CONNECTED.
    const unsigned long system_error = _doserrno;
    const bool reader_gone = system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE ||
                             system_error == ERROR_PIPE_NOT_CONNECTED;
    *error = reader_gone ? EPIPE : errno;
  }
  return put;
#else
  return until_done(fd, POLLOUT, error, [&] { return write(fd, buffer, size); });
#endif
}

int platform_give_back(int fd, size_t count) {
  if (count == 0) return 0;
#ifdef _WIN32
  // Only a file on disk has an offset; a seek on a console or a pipe means nothing.
  struct _stat64 status = {};
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return 0;
  return _lseeki64(fd, -static_cast<__int64>(count), SEEK_CUR) < 0 ? errno : 0;
#else
  // A pipe, a socket or a terminal has no offset to move, and says so with ESPIPE.
  if (lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0 || errno == ESPIPE) return 0;
  return errno;
#endif
}

int platform_close(int fd) {
#ifdef _WIN32
  return _close(fd) != 0 ? errno : 0;
#else
  return close(fd) != 0 ? errno : 0;
#endif
}

bool platform_is_terminal(int fd) {
#ifdef _WIN32
  return _isatty(fd) != 0;
#else
  return isatty(fd) != 0;
#endif
}

bool platform_same_file(int fd, int other) {
#ifdef _WIN32
  // The C runtime's st_ino is always 0; the system names a file on disk by its volume and its
  // identifier there, which takes 128 bits on ReFS. A console, a pipe or NUL has no such name.
  // Wine answers FileIdInfo also for the handles that a Unix shell hands down, where
  // GetFileInformationByHandle fails with ERROR_INVALID_HANDLE.
  FILE_ID_INFO files[2] = {};
  const int fds[2] = {fd, other};
  for (int i = 0; i < 2; ++i) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime gives a handle as an integer.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fds[i]));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandleEx(handle, FileIdInfo, &files[i], sizeof files[i]) == 0) {
      return false;
    }
  }
  return files[0].VolumeSerialNumber == files[1].VolumeSerialNumber &&
         std::memcmp(&files[0].FileId, &files[1].FileId, sizeof files[0].FileId) == 0;
#else
  struct stat first = {};
  struct stat second = {};
  if (fstat(fd, &first) != 0 || fstat(other, &second) != 0) return false;
  // A terminal, a pipe or /dev/null may well be input and output at once.
  return S_ISREG(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}
