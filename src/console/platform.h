// The few calls teldir makes of the operating system, the same on POSIX and Windows.
//
// A descriptor may come with O_NONBLOCK set by another program that shares it. Its flags are
// shared with that program too, so they are never changed: a read or write that finds the
// descriptor not ready waits for it with poll() and tries again. On Windows the C runtime's
// descriptors always block, so no such wait arises there.
#ifndef TELDIR_CONSOLE_PLATFORM_H
#define TELDIR_CONSOLE_PLATFORM_H

#include <cstddef>

/// The descriptors of the standard streams.
constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

/// Readies the standard streams for platform_read and platform_write: input gives its bytes as
/// they come, and on Windows output turns each "\n" into the system's line break "\r\n".
void platform_open_standard();

/// Reads up to size bytes from fd into buffer, waiting until some are there; returns how many,
/// 0 at the end of input, or -1 with the system's error number in *error.
long platform_read(int fd, char* buffer, size_t size, int* error);

/// Writes up to size bytes of buffer to fd, waiting until it takes some; returns how many, or -1
/// with the system's error number in *error.
long platform_write(int fd, const char* buffer, size_t size, int* error);

/// Moves the offset of fd back by count bytes, where fd is a file that has one; returns 0, also
/// where it has none, or the system's error number of the move that failed.
int platform_give_back(int fd, size_t count);

/// Closes fd; returns 0, or the system's error number, which can be that of a write that failed
/// only once the file was closed, as on a network file system.
int platform_close(int fd);

/// Tells whether fd is a terminal.
bool platform_is_terminal(int fd);

/// Tells whether fd and other are one and the same regular file, through a hard link or not;
/// false where either cannot be examined.
bool platform_same_file(int fd, int other);

#endif
