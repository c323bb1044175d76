#include "console.h"

#include <algorithm>
#include <array>

#include "messages.h"
#include "names.h"
#include "platform_console.h"

namespace tunerip {
namespace {

// One standard stream as the console writes to it: whether it leads to a
// terminal and whether that terminal shows text, decided when the stream is
// first written, and the buffer each message is put together in, kept from
// message to message so that a line written anywhere but a terminal (every
// progress line of a run into a file) allocates nothing.
class ConsoleStream {
 public:
  explicit ConsoleStream(std::FILE* file)
      : file_(file),
        terminal_(platform::is_terminal(file)),
        text_(terminal_ && platform::shows_text(file)) {}

  void print(Message message) {
    line_.clear();
    if (!terminal_) {
      for (const Piece& p : message) line_ += p.bytes;
      std::fwrite(line_.data(), 1, line_.size(), file_);
      return;
    }
    // Each piece converted by itself, so that none can take a byte of the
    // next for its own.
    for (const Piece& p : message) {
      switch (p.kind) {
        case Piece::Kind::kText:
          append_text(p.bytes);
          break;
        case Piece::Kind::kName:
          append_text(name_for_terminal(p.bytes));
          break;
        case Piece::Kind::kNative:
          line_ += without_control_characters(p.bytes);
          break;
      }
    }
    if (text_) {
      platform::write_text(file_, line_);
    } else {
      std::fwrite(line_.data(), 1, line_.size(), file_);
    }
  }

 private:
  void append_text(std::string_view shift_jis) {
    if (text_) {
      line_ += utf8_from_shift_jis(shift_jis);
    } else {
      line_ += shift_jis;
    }
  }

  std::FILE* file_;
  const bool terminal_;
  const bool text_;
  std::string line_;
};

// The two streams the tool writes, each decided on its first message.
ConsoleStream& standard_output() {
  static ConsoleStream stream(stdout);
  return stream;
}

ConsoleStream& standard_error() {
  static ConsoleStream stream(stderr);
  return stream;
}

ConsoleStream& stream_of(std::FILE* stream) {
  return stream == stderr ? standard_error() : standard_output();
}

// Standard error for a warning: the progress lines still buffered go first.
ConsoleStream& warning_stream() {
  std::fflush(stdout);
  return standard_error();
}

// Standard error for a failure, as it is: nothing is flushed before it.
ConsoleStream& failure_stream() { return standard_error(); }

// Room for the longest line: a 9-byte name and a 5-digit size.
constexpr std::size_t kLineCapacity = 64;
using LineBuffer = std::array<char, kLineCapacity>;

// `format` with `args`, as snprintf puts it into `line`, cut to what the
// line holds.
template <typename... Args>
std::string_view format_line(LineBuffer& line, const char* format, Args... args) {
  const int n = std::snprintf(line.data(), line.size(), format, args...);
  if (n < 0) return {};
  return {line.data(), std::min(static_cast<std::size_t>(n), line.size() - 1)};
}

// Prints `format`, a message of messages.h whose only conversion is the
// name's "%s", with `name` in its place.
void print_with_name(ConsoleStream& stream, std::string_view format, std::string_view name) {
  constexpr std::string_view kConversion = "%s";
  const std::size_t at = format.find(kConversion);
  if (at == std::string_view::npos) {
    stream.print({Piece::text(format)});
    return;
  }
  stream.print({Piece::text(format.substr(0, at)), Piece::name(name),
                Piece::text(format.substr(at + kConversion.size()))});
}

}  // namespace

void print(std::FILE* stream, Message message) { stream_of(stream).print(message); }

void print(std::FILE* stream, std::string_view text) { print(stream, {Piece::text(text)}); }

void print_warning(Message message) { warning_stream().print(message); }

void print_warning(std::string_view text) { print_warning({Piece::text(text)}); }

void print_failure(std::string_view text) { failure_stream().print({Piece::text(text)}); }

void print_fixed_line(std::string_view name) {
  print_with_name(standard_output(), messages::kCuttingFixed, name);
}

void print_directory_line(const std::string& name, int size) {
  // The name fills its 8 columns by its bytes, as printf counts them,
  // whatever a terminal shows for them: the line is formatted as bytes and
  // the name found in it again, left-aligned where its conversion was.
  LineBuffer buffer;
  const std::string_view line =
      format_line(buffer, messages::kCuttingDirectory, name.c_str(), size);
  constexpr std::size_t kNameAt = std::string_view(messages::kCuttingDirectory).find('%');
  const std::size_t at = std::min(kNameAt, line.size());
  const std::size_t name_size = std::min(name.size(), line.size() - at);
  standard_output().print({Piece::text(line.substr(0, at)), Piece::name(line.substr(at, name_size)),
                           Piece::text(line.substr(at + name_size))});
}

void print_partly_read(std::string_view name) {
  print_with_name(warning_stream(), messages::kPartlyRead, name);
}

void print_detail_line(const std::string& path, const std::string& reason) {
  failure_stream().print(
      {Piece::native(messages::kDetailProgram + path + ": " + reason), Piece::text("\n")});
}

void print_detail_line(const std::string& folder, std::string_view name,
                       const std::string& reason) {
  std::string head = messages::kDetailProgram + folder;
  if (!folder.empty() && !folder.ends_with('/')) head += '/';
  failure_stream().print(
      {Piece::native(head), Piece::name(name), Piece::native(": " + reason), Piece::text("\n")});
}

void print_version_line(const char* version) {
  LineBuffer buffer;
  standard_output().print({Piece::text(format_line(buffer, messages::kVersionFormat, version))});
}

void flush_output() { std::fflush(stdout); }

bool finish_console() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  print_failure(messages::kCannotWriteStdout);
  return false;
}

}  // namespace tunerip
