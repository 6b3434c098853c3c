// What Windows tells of teldir.exe among its properties, read from its version resource as
// Explorer reads it, with GetFileVersionInfoW and VerQueryValueW.
//
// Built only for Windows; the guard keeps the file empty for the Linux compile database that
// clang-tidy reads.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::wstring widen(std::string_view text) {
  std::wstring wide(text.size(), L'\0');
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       wide.data(), static_cast<int>(wide.size()));
  wide.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  std::string text(wide.size() * 3, '\0');
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return text;
}

// The version resource of teldir.exe, or nothing where it has none.
std::vector<char> version_info() {
  const std::wstring path = widen(TELDIR_EXE);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<char> info(size);
  if (size == 0 || GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == 0) info.clear();
  return info;
}

// The value at path in info, with its size in *size, or nullptr where info has none.
const void* query(std::vector<char>& info, const std::string& path, UINT* size) {
  void* value = nullptr;
  return VerQueryValueW(info.data(), widen(path).c_str(), &value, size) != 0 ? value : nullptr;
}

// The string called name in info, in the first language its translations list, as Explorer
// shows it; or "?" where there is no such string.
std::string string_value(std::vector<char>& info, const char* name) {
  struct translation {
    WORD language;
    WORD code_page;
  };
  UINT size = 0;
  const auto* translations =
      static_cast<const translation*>(query(info, "\\VarFileInfo\\Translation", &size));
  if (translations == nullptr || size < sizeof *translations) return "?";
  char path[128];
  const int length = std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s",
                                   translations->language, translations->code_page, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return "?";
  const auto* value = static_cast<const wchar_t*>(query(info, path, &size));
  if (value == nullptr) return "?";
  // The size counts the string's terminating null, where the resource compiler wrote one.
  std::wstring_view text(value, size);
  if (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
  return narrow(text);
}

// The first line of LICENSE that starts with start, or the first line where start is "".
std::string licence_line(std::string_view start) {
  std::ifstream licence(TELDIR_LICENSE);
  std::string line;
  while (std::getline(licence, line)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "no line in LICENSE starts with " + std::string(start);
}

TEST(VersionInfo, NamesTeldirAndItsVersion) {
  std::vector<char> info = version_info();
  ASSERT_FALSE(info.empty()) << "teldir.exe has no version resource";
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"ProductName", "teldir"},          {"FileDescription", TELDIR_DESCRIPTION},
      {"ProductVersion", TELDIR_VERSION}, {"FileVersion", TELDIR_VERSION},
      {"OriginalFilename", "teldir.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(string_value(info, c.name), c.value);
  }
}

TEST(VersionInfo, CopyrightNamesLicence) {
  std::vector<char> info = version_info();
  ASSERT_FALSE(info.empty()) << "teldir.exe has no version resource";
  const std::string copyright = string_value(info, "LegalCopyright");
  // LICENSE starts with the licence's name.
  for (const std::string& line : {licence_line("Copyright "), licence_line("")}) {
    EXPECT_NE(copyright.find(line), std::string::npos) << copyright << " lacks " << line;
  }
}

// Windows compares versions by the resource's numbers, not its strings.
TEST(VersionInfo, NumbersAreTheVersion) {
  std::vector<char> info = version_info();
  ASSERT_FALSE(info.empty()) << "teldir.exe has no version resource";
  UINT size = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query(info, "\\", &size));
  ASSERT_TRUE(fixed != nullptr && size >= sizeof *fixed);
  const DWORD high = MAKELONG(TELDIR_VERSION_MINOR, TELDIR_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, TELDIR_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
}

}  // namespace

#endif
