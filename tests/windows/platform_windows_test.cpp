// The Windows side of the platform layer, on the descriptors and consoles that only Windows has:
// its pipes, the console, and the descriptor modes a parent hands down to teldir.
//
// Built only for Windows; the guard keeps the file empty for the Linux compile database that
// clang-tidy reads.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/platform.h"
#include "support/session_texts.h"
#include "test_files.h"

namespace {

// Given as the only argument, it makes the test program check the console it was started in.
constexpr char CONSOLE_CHECK[] = "--check-console";

// The files the tests make lie in the folder they run in, named after what they hold.
std::string file_path(const char* name) { return std::string("platform_windows_") + name; }

// Each "\n" of text as "\r\n", as text mode writes it.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The read end of a pipe whose writer has gone.
int pipe_at_end() {
  int ends[2];
  if (_pipe(ends, 4096, _O_BINARY) != 0) return -1;
  _close(ends[1]);
  return ends[0];
}

// The write end of a pipe whose reader has gone: Windows refuses writes with ERROR_NO_DATA.
int pipe_writer_without_reader() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (CreatePipe(&read_end, &write_end, nullptr, 0) == 0) return -1;
  CloseHandle(read_end);
  return _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_BINARY);
}

int write_only_file() { return open_written(file_path("write_only"), "", _O_WRONLY); }
int empty_file() { return open_written(file_path("empty"), "", _O_RDONLY); }

struct read_case {
  const char* name;
  int (*open)();
  long result;
  int error;  // what platform_read leaves in its error number, which starts at 0
};

// errno holds a stale error from an earlier call before each read: only a failed read may take
// it up, never the end of input.
const read_case READ_CASES[] = {
    {"a file opened for writing only", write_only_file, -1, EBADF},
    {"a pipe whose writer has gone", pipe_at_end, 0, 0},
};

TEST(WindowsPlatform, ReadTellsFailureFromEndOfInput) {
  for (const read_case& c : READ_CASES) {
    SCOPED_TRACE(c.name);
    const int fd = c.open();
    ASSERT_GE(fd, 0);
    char buffer[16];
    int error = 0;
    errno = ENOSPC;
    EXPECT_EQ(platform_read(fd, buffer, sizeof buffer, &error), c.result);
    EXPECT_EQ(error, c.error);
    _close(fd);
  }
}

// Giving back every byte read from the start of a file moves its offset to 0, which is no
// failure, whatever stale error errno holds.
TEST(WindowsPlatform, GiveBackToStartOfFile) {
  const int fd = open_written(file_path("give_back"), "0123", _O_RDONLY);
  ASSERT_GE(fd, 0);
  char taken[4];
  ASSERT_EQ(_read(fd, taken, sizeof taken), static_cast<int>(sizeof taken));
  errno = ENOSPC;
  EXPECT_EQ(platform_give_back(fd, sizeof taken), 0);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_CUR), 0);
  _close(fd);
}

TEST(WindowsPlatform, PipesAndFilesAreNoTerminals) {
  const struct {
    const char* name;
    int (*open)();
  } cases[] = {{"a pipe", pipe_at_end}, {"a file", empty_file}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = c.open();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(platform_is_terminal(fd));
    _close(fd);
  }
}

// In a console of its own, the test program's standard output and CONOUT$ must each be a
// terminal; the exit status has bit 0 set when CONOUT$ is not, bit 1 when standard output is
// not, and bit 2 when CONOUT$ does not open.
int check_console() {
  int status = platform_is_terminal(STANDARD_OUTPUT) ? 0 : 2;
  HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return status | 4;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(console), 0);
  if (fd < 0 || !platform_is_terminal(fd)) status |= 1;
  return status;
}

TEST(WindowsPlatform, ConsoleIsTerminal) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  ASSERT_TRUE(length > 0 && length < sizeof self);
  std::string command = std::string("\"") + self + "\" " + CONSOLE_CHECK;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_NE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                           nullptr, nullptr, &startup, &process),
            0)
      << "error " << GetLastError();
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0U) << "bit 0: CONOUT$ no terminal, 1: standard output, 2: no CONOUT$";
}

// How teldir's standard streams are set up for one run of it.
struct run_case {
  const char* name;
  int (*input)();
  int (*output)();  // or nullptr for a file, which must then hold output_text
  int exit_status;
  std::string output_text;
  std::string error_text;  // what the file that is standard error must hold
};

// Runs teldir with the standard streams of c, which it inherits with _spawnl as any program
// started from the C runtime does, each in binary mode; returns its exit status.
int run_teldir(const run_case& c) {
  const int input = c.input();
  const int output =
      c.output != nullptr ? c.output() : open_written(file_path("out"), "", _O_WRONLY);
  const int error = open_written(file_path("err"), "", _O_WRONLY);
  // What the test program has buffered would otherwise land in teldir's files.
  if (input < 0 || output < 0 || error < 0 || std::fflush(stdout) != 0 ||
      std::fflush(stderr) != 0) {
    return -1;
  }
  const int kept[3] = {_dup(0), _dup(1), _dup(2)};
  const int given[3] = {input, output, error};
  for (int fd = 0; fd < 3; ++fd) {
    _dup2(given[fd], fd);
    _setmode(fd, _O_BINARY);
  }
  const intptr_t status = _spawnl(_P_WAIT, TELDIR_EXE, "teldir", nullptr);
  for (int fd = 0; fd < 3; ++fd) {
    _dup2(kept[fd], fd);
    _close(kept[fd]);
    _close(given[fd]);
  }
  return static_cast<int>(status);
}

// A parent that hands teldir its streams in binary mode still gets the line breaks of text mode
// on both, and a pipe of Windows whose reader has gone is a broken pipe, as a Linux pipe under
// Wine is.
TEST(WindowsPlatform, TeldirOnStreamsHandedDown) {
  const run_case cases[] = {
      {"input that fails", write_only_file, nullptr, 1, with_crlf(MENU),
       "teldir: read error: Bad file descriptor\r\n"},
      {"output to a pipe without reader", empty_file, pipe_writer_without_reader, 1, "",
       "teldir: write error: Broken pipe\r\n"},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run_teldir(c), c.exit_status);
    if (c.output == nullptr) {
      EXPECT_EQ(contents(file_path("out")), c.output_text);
    }
    EXPECT_EQ(contents(file_path("err")), c.error_text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], CONSOLE_CHECK) == 0) return check_console();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#endif
