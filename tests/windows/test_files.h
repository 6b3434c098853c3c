// Files that the Windows tests make in the folder they run in, and read back.
#ifndef TELDIR_TESTS_WINDOWS_TEST_FILES_H
#define TELDIR_TESTS_WINDOWS_TEST_FILES_H

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

/// Makes the file at path hold bytes, and opens it in binary mode with access; returns its
/// descriptor, or -1.
inline int open_written(const std::string& path, std::string_view bytes, int access) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return _open(path.c_str(), access | _O_BINARY);
}

/// Returns what the file at path holds.
inline std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
#endif

#endif
