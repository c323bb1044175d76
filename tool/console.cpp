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

// One buffer for the lines that go out as their bytes, kept from line to
// line so that a progress line allocates nothing.
std::string& line_buffer() {
  static std::string buffer;
  buffer.clear();
  return buffer;
}

void write_bytes(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// `line`, printed from a format whose first conversion was the name's,
// left-aligned, at `at`: the text before the name, the name, the rest.
void print_line_with_name(std::FILE* stream, std::string_view line, std::size_t at,
                          std::size_t name_size) {
  at = std::min(at, line.size());
  name_size = std::min(name_size, line.size() - at);
  Message()
      .text(line.substr(0, at))
      .name(line.substr(at, name_size))
      .text(line.substr(at + name_size))
      .print(stream);
}

}  // namespace

void print(std::FILE* stream, std::string_view text) {
  if (platform::shows_text(stream)) {
    platform::write_text(stream, utf8_from_shift_jis(text));
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

Message& Message::text(std::string_view shift_jis) {
  pieces_.push_back({Kind::kText, std::string(shift_jis)});
  return *this;
}

Message& Message::name(std::string_view shift_jis) {
  pieces_.push_back({Kind::kName, std::string(shift_jis)});
  return *this;
}

Message& Message::native(std::string_view text) {
  pieces_.push_back({Kind::kNative, std::string(text)});
  return *this;
}

void Message::print(std::FILE* stream) const {
  if (!platform::is_terminal(stream)) {
    std::string& out = line_buffer();
    for (const Piece& p : pieces_) out += p.bytes;
    write_bytes(stream, out);
    return;
  }
  std::string out;
  // Each piece converted by itself, so that none can take a byte of the
  // next for its own.
  const bool text = platform::shows_text(stream);
  for (const Piece& p : pieces_) {
    switch (p.kind) {
      case Kind::kText:
        out += text ? utf8_from_shift_jis(p.bytes) : p.bytes;
        break;
      case Kind::kName: {
        const std::string shown = name_for_terminal(p.bytes);
        out += text ? utf8_from_shift_jis(shown) : shown;
        break;
      }
      case Kind::kNative:
        out += without_control_characters(p.bytes);
        break;
    }
  }
  if (text) {
    platform::write_text(stream, out);
  } else {
    std::fwrite(out.data(), 1, out.size(), stream);
  }
}

void print_with_name(std::FILE* stream, std::string_view format, std::string_view name) {
  constexpr std::string_view kConversion = "%s";
  const std::size_t at = format.find(kConversion);
  if (at == std::string_view::npos) {
    print(stream, format);
    return;
  }
  // Anywhere but a terminal the line is its bytes: no Message to build.
  if (!platform::is_terminal(stream)) {
    std::string& out = line_buffer();
    out.append(format.substr(0, at)).append(name).append(format.substr(at + kConversion.size()));
    write_bytes(stream, out);
    return;
  }
  Message()
      .text(format.substr(0, at))
      .name(name)
      .text(format.substr(at + kConversion.size()))
      .print(stream);
}

void print_fixed_line(const char* name) { print_with_name(stdout, messages::kCuttingFixed, name); }

void print_directory_line(const std::string& name, int size) {
  // The name fills its 8 columns by its bytes, as printf counts them,
  // whatever a terminal shows for them.
  if (!platform::is_terminal(stdout)) {
    // Anywhere but a terminal the line is its bytes, as format_line() cuts
    // them: formatted on the stack and written as they are.
    std::array<char, kLineCapacity> line{};
    const int n =
        std::snprintf(line.data(), line.size(), messages::kCuttingDirectory, name.c_str(), size);
    if (n > 0)
      write_bytes(stdout, {line.data(), std::min(static_cast<std::size_t>(n), line.size() - 1)});
    return;
  }
  const std::string_view format = messages::kCuttingDirectory;
  print_line_with_name(stdout, format_line(messages::kCuttingDirectory, name.c_str(), size),
                       format.find('%'), name.size());
}

void print_partly_read(const std::string& name) {
  print_with_name(stderr, messages::kPartlyRead, name);
}

void print_detail_line(const std::string& path, const std::string& reason) {
  Message().native(messages::kDetailProgram + path + ": " + reason).text("\n").print(stderr);
}

void print_detail_line(const std::string& folder, const std::string& name,
                       const std::string& reason) {
  std::string head = messages::kDetailProgram + folder;
  if (!folder.empty() && !folder.ends_with('/')) head += '/';
  Message().native(head).name(name).native(": " + reason).text("\n").print(stderr);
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
    case OutputError::Kind::kNotAFolder:
      return messages::kReasonNotAFolder;
    case OutputError::Kind::kSystem:
    case OutputError::Kind::kNone:
      break;
  }
  return platform::error_text(error.system);
}

}  // namespace

void print_image_folder(int number, const std::string& folder) {
  std::fflush(stdout);
  Message()
      .text(format_line(messages::kVerboseImageFolder, number))
      .native(folder)
      .text("\n")
      .print(stderr);
}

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
