// The in-memory console of the tests and the fuzzer. It lives apart from the program's library,
// so that the program can never call it and links none of std::string: without the C++ runtime
// library to load, teldir starts as fast as an empty program.
#include "support/console_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string_view memory_input;
size_t memory_chunk = INPUT_SIZE;
std::string* memory_output = nullptr;

long memory_read(char* buffer, size_t size, int* error) {
  // The console asks for at most INPUT_SIZE bytes at once. A larger request would run past its
  // buffer, which only a sanitizer sees at once; refused as a failed read, it shows in any
  // build.
  if (size > INPUT_SIZE) {
    *error = EINVAL;
    return -1;
  }
  const size_t count = std::min({size, memory_chunk, memory_input.size()});
  if (count == 0) return 0;
  std::memcpy(buffer, memory_input.data(), count);
  memory_input.remove_prefix(count);
  return static_cast<long>(count);
}

long memory_write(const char* data, size_t size, int* /*error*/) {
  memory_output->append(data, size);
  return static_cast<long>(size);
}

}  // namespace

void console_open_memory(std::string_view input, std::string* output, size_t chunk) {
  memory_input = input;
  memory_chunk = std::max<size_t>(chunk, 1);
  memory_output = output;
  console_open({memory_read, memory_write, false});
}
