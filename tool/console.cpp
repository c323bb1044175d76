#include "console.h"

#include <algorithm>
#include <array>

#include "messages.h"
#include "names.h"
#include "platform_console.h"
#include "platform_files.h"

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

// A detail line: `head` and `reason` in the system's form, `name` a name
// from a disk.
void print_detail(const std::string& head, const std::string& name, const std::string& reason) {
  const std::string tail = ": " + reason + "\n";
  if (platform::shows_text(stderr)) {
    platform::write_text(stderr, head + utf8_from_shift_jis(name) + tail);
  } else {
    const std::string line = head + name + tail;
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace

void print(std::FILE* stream, std::string_view text) {
  if (platform::shows_text(stream)) {
    platform::write_text(stream, utf8_from_shift_jis(text));
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

void print_with_path(std::FILE* stream, std::string_view format, const std::string& path,
                     int number) {
  constexpr std::string_view kPath = "%s";
  const std::size_t at = format.find(kPath);
  const std::string before(format.substr(0, at));
  const std::string head = format_line(before.c_str(), number);
  const std::string_view tail =
      at == std::string_view::npos ? std::string_view() : format.substr(at + kPath.size());
  if (platform::shows_text(stream)) {
    platform::write_text(stream, utf8_from_shift_jis(head) + path + utf8_from_shift_jis(tail));
  } else {
    std::fwrite(head.data(), 1, head.size(), stream);
    std::fwrite(path.data(), 1, path.size(), stream);
    std::fwrite(tail.data(), 1, tail.size(), stream);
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

void print_detail_line(const std::string& path, const std::string& reason) {
  print_detail(messages::kDetailProgram + path, {}, reason);
}

void print_detail_line(const std::string& folder, const std::string& name,
                       const std::string& reason) {
  std::string head = messages::kDetailProgram + folder;
  if (!folder.empty() && !folder.ends_with('/')) head += '/';
  print_detail(head, name, reason);
}

void print_version_line(const char* version) {
  print(stdout, format_line(messages::kVersionFormat, version));
}

namespace {

std::string reason_text(const OutputError& error) {
  switch (error.kind) {
    case OutputError::Kind::kNotAFileName:
      return messages::kReasonNotAFileName;
    case OutputError::Kind::kIsAFolder:
      return messages::kReasonIsAFolder;
    case OutputError::Kind::kWouldReplaceKept:
      return messages::kReasonWouldReplaceImage;
    case OutputError::Kind::kSystem:
    case OutputError::Kind::kNone:
      break;
  }
  return platform::error_text(error.system);
}

}  // namespace

void report_output_failure(const OutputFailure& failure) {
  if (failure.what == OutputFailure::What::kFolder) {
    print(stderr, messages::kCannotMakeFolder);
    print_detail_line(failure.folder, reason_text(failure.error));
    return;
  }
  print(stderr, messages::kCannotWrite);
  print_detail_line(failure.folder, failure.name, reason_text(failure.error));
}

bool finish_console() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  print(stderr, messages::kCannotWriteStdout);
  return false;
}

}  // namespace tunerip
