// The console over bytes in memory, for the tests and the fuzzer only: the program itself does
// not link it.
#ifndef TELDIR_SUPPORT_CONSOLE_MEMORY_H
#define TELDIR_SUPPORT_CONSOLE_MEMORY_H

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console_io.h"

/// Points the console at input held in memory, handed over at most chunk bytes per refill, and
/// appends what is written to *output; both must outlive the session. A read that asks for more
/// than INPUT_SIZE bytes fails with EINVAL.
void console_open_memory(std::string_view input, std::string* output, size_t chunk = INPUT_SIZE);

#endif
