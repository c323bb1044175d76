#include "report/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "output/names.h"
#include "platform_console.h"
#include "platform_files.h"
#include "platform_process.h"
#include "report/json_line.h"
#include "report/messages.h"

namespace tunerip {
namespace {

// `text`, as a terminal whose locale is neither UTF-8 nor Shift_JIS is
// sent it, with each byte that is part of no character it prints, and
// each C1 control character that stands alone, as `?`: a terminal that
// reads 8-bit controls takes 0x9B for the start of a control sequence
// whatever character set it has.
std::string printable_in_locale(std::string_view text) {
  std::string shown(text);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = platform::printable_character_length(text.substr(pos));
    const auto b = static_cast<std::uint8_t>(text[pos]);
    if (length == 0 || (length == 1 && is_c1_control(b))) {
      shown[pos++] = '?';
    } else {
      pos += length;
    }
  }
  return shown;
}

// One standard stream as the console writes to it: whether it leads to a
// terminal, whether that terminal shows text and whether it reads
// Shift_JIS, decided when the stream is first written, and the buffer each
// message is put together in, kept from message to message so that a line
// written anywhere but a terminal (every progress line of a run into a
// file) allocates nothing.
class ConsoleStream {
 public:
  explicit ConsoleStream(std::FILE* file)
      : file_(file),
        terminal_(platform::is_terminal(file)),
        text_(terminal_ && platform::shows_text(file)),
        shift_jis_(terminal_ && !text_ && platform::locale_is_shift_jis()) {}

  void print(Message message) {
    line_.clear();
    if (!terminal_) {
      for (const Piece& p : message) append_for_file(p);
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
          append_name(p.bytes);
          break;
        case Piece::Kind::kDiskName:
          append_disk_name(p.bytes);
          break;
        case Piece::Kind::kNative:
          append_native(p.bytes);
          break;
        case Piece::Kind::kPath:
          append_native(platform::shown_path(p.bytes));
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
  // A piece for a file or a pipe: the bytes as they are, but for the
  // escapes of a disk name and text of the system's own encoding.
  void append_for_file(const Piece& p) {
    switch (p.kind) {
      case Piece::Kind::kText:
      case Piece::Kind::kName:
        line_ += p.bytes;
        break;
      case Piece::Kind::kDiskName:
        line_ += escaped_name(p.bytes);
        break;
      case Piece::Kind::kNative:
        platform::append_native_for_file(p.bytes, line_);
        break;
      case Piece::Kind::kPath:
        platform::append_native_for_file(platform::shown_path(p.bytes), line_);
        break;
    }
  }

  void append_text(std::string_view shift_jis) {
    if (text_) {
      line_ += utf8_from_shift_jis(shift_jis);
    } else {
      line_ += shift_jis;
    }
  }

  void append_name(std::string_view shift_jis) {
    const std::string shown = name_for_terminal(shift_jis);
    if (text_) {
      line_ += utf8_from_shift_jis(shown);
    } else if (shift_jis_) {
      line_ += shown;
    } else {
      line_ += printable_in_locale(shown);
    }
  }

  // The units between two escapes are shown as one name, which ends where
  // the escape starts: a lead byte before it has no trail byte.
  void append_disk_name(std::string_view shift_jis) {
    std::size_t run = 0;
    for (std::size_t pos = 0; pos < shift_jis.size();) {
      const std::size_t length = shift_jis_unit_length(shift_jis, pos);
      const std::string escape = escape_of_unit(shift_jis.substr(pos, length));
      if (!escape.empty()) {
        append_name(shift_jis.substr(run, pos - run));
        line_ += escape;
        run = pos + length;
      }
      pos += length;
    }
    append_name(shift_jis.substr(run));
  }

  void append_native(std::string_view text) {
    if (text_) {
      line_ += utf8_for_terminal(text);
    } else if (shift_jis_) {
      line_ += name_for_terminal(text);
    } else {
      line_ += printable_in_locale(without_control_characters(text));
    }
  }

  std::FILE* file_;
  const bool terminal_;
  const bool text_;
  const bool shift_jis_;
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

// Whether a --json line could not be written whole.
bool json_output_failed = false;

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
  // Put together here rather than by snprintf, which took some 1,300
  // instructions a line, 15% of a run that writes thousands of files:
  // the name, padded with spaces to 8 bytes as "%-8s" pads it (bytes,
  // whatever a terminal shows for them), and the size right-aligned in 5
  // columns as "%5d" puts it.
  constexpr std::string_view kFormat = messages::kCuttingDirectory;
  constexpr std::string_view kName = "%-8s";
  constexpr std::string_view kSize = "%5d";
  constexpr std::size_t kNameWidth = 8;
  constexpr std::size_t kSizeWidth = 5;
  constexpr std::size_t kNameAt = kFormat.find(kName);
  constexpr std::size_t kSizeAt = kFormat.find(kSize);
  static_assert(kNameAt < kSizeAt && kSizeAt != std::string_view::npos);
  static_assert(kFormat.find('%', kNameAt + 1) == kSizeAt &&
                kFormat.find('%', kSizeAt + 1) == std::string_view::npos);
  constexpr std::string_view kBetween =
      kFormat.substr(kNameAt + kName.size(), kSizeAt - kNameAt - kName.size());
  constexpr std::string_view kAfter = kFormat.substr(kSizeAt + kSize.size());

  std::array<char, 16> digits{};
  const char* digits_end = std::to_chars(digits.data(), digits.data() + digits.size(), size).ptr;
  const auto digit_count = static_cast<std::size_t>(digits_end - digits.data());
  std::string_view shown = name;
  shown = shown.substr(0, shown.find('\0'));
  LineBuffer rest;
  std::size_t at = 0;
  const auto put = [&](std::string_view text) {
    const std::size_t n = std::min(text.size(), rest.size() - at);
    std::copy_n(text.data(), n, rest.data() + at);
    at += n;
  };
  const auto pad = [&](std::size_t used, std::size_t width) {
    for (std::size_t i = used; i < width && at < rest.size(); ++i) rest[at++] = ' ';
  };
  pad(shown.size(), kNameWidth);
  put(kBetween);
  pad(digit_count, kSizeWidth);
  put({digits.data(), digit_count});
  put(kAfter);
  standard_output().print({Piece::text(kFormat.substr(0, kNameAt)), Piece::name(shown),
                           Piece::text({rest.data(), at})});
}

void print_partly_read(std::string_view name) {
  print_with_name(warning_stream(), messages::kPartlyRead.text, name);
}

void print_not_written(std::string_view name) {
  print_with_name(warning_stream(), messages::kNotWritten.text, name);
}

void print_detail_line(const std::string& path, const std::string& reason) {
  failure_stream().print({Piece::text(messages::kDetailProgram), Piece::path(path),
                          Piece::native(": " + reason), Piece::text("\n")});
}

void print_detail_line(const std::string& folder, std::string_view name,
                       const std::string& reason) {
  failure_stream().print({Piece::text(messages::kDetailProgram),
                          Piece::path(platform::path_in_folder(folder, "")), Piece::name(name),
                          Piece::native(": " + reason), Piece::text("\n")});
}

void print_disk_line(int index, std::string_view disk_name, const std::string& verdict) {
  warning_stream().print({Piece::text(messages::verbose_disk_head(index)),
                          Piece::disk_name(disk_name),
                          Piece::text(messages::verbose_disk_tail(verdict))});
}

void print_json_line(std::string_view line) {
  // Written as it stands, under no guard: an interrupt that comes while
  // the write waits for the reader of a pipe ends the run at once, the
  // line cut where the pipe was full. A file takes the line whole in one
  // write, which no signal cuts.
  static const bool ascii = platform::is_terminal(stdout) && !platform::shows_text(stdout);
  if (!(ascii ? platform::write_standard_output(ascii_json(line))
              : platform::write_standard_output(line)))
    json_output_failed = true;
}

void print_version_line(const char* version) {
  LineBuffer buffer;
  standard_output().print({Piece::text(format_line(buffer, messages::kVersionFormat, version))});
}

void flush_output() { std::fflush(stdout); }

bool finish_console() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && !json_output_failed) return true;
  print_failure(messages::kCannotWriteStdout);
  return false;
}

}  // namespace tunerip
