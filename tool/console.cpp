#include "console.h"

#include <algorithm>
#include <array>

#include "messages.h"
#include "names.h"
#include "platform_console.h"

namespace tunerip {
namespace {

// Room for the longest line: a 9-byte name and a 5-digit size.
constexpr std::size_t kLineCapacity = 64;

template <typename... Args>
std::string format_line(const char* format, Args... args) {
  std::array<char, kLineCapacity> line{};
  const int n = std::snprintf(line.data(), line.size(), format, args...);
  if (n < 0) return {};
  return std::string(line.data(), std::min(static_cast<std::size_t>(n), line.size() - 1));
}

}  // namespace

void print(std::FILE* stream, std::string_view text) {
  if (platform::shows_text(stream)) {
    platform::write_text(stream, utf8_from_shift_jis(text));
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

void print_fixed_line(const char* name) {
  print(stdout, format_line(messages::kCuttingFixed, name));
}

void print_directory_line(const std::string& name, int size) {
  print(stdout, format_line(messages::kCuttingDirectory, name.c_str(), size));
}

void print_partly_read(const std::string& name) {
  print(stderr, format_line(messages::kPartlyRead, name.c_str()));
}

void print_version_line(const char* version) {
  print(stdout, format_line(messages::kVersionFormat, version));
}

void report_write_failure() { print(stderr, messages::kCannotWrite); }

bool finish_console() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  print(stderr, messages::kCannotWriteStdout);
  return false;
}

}  // namespace tunerip
