// The tool's console output. Every message goes through one print
// function, which shows the Shift_JIS text readably on a terminal (as UTF-8
// or UTF-16, as the platform layer's write_text() takes it) and keeps the
// exact bytes anywhere else. Whether each standard stream is a terminal,
// and whether it shows text, is decided once, at the first message.
//
// Included by the reporters (report/) and the run (cli/), whose help, version
// and window lines are the console's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tunerip {

// A piece of a message. A terminal shows each piece in its own way;
// anywhere else (a file, a pipe) the pieces' bytes go out as they are, one
// after the other, and nothing is changed. A piece is a view of the
// caller's bytes: a message is built and printed in one expression.
struct Piece {
  enum class Kind : std::uint8_t { kText, kName, kDiskName, kNative, kPath };

  // The tool's own text, ASCII or Shift_JIS: on a terminal that shows
  // text, its code page 932 characters.
  static Piece text(std::string_view shift_jis) { return {Kind::kText, shift_jis}; }
  // A name from a disk, Shift_JIS as stored. A terminal is shown it as
  // name_for_terminal() (names.h) gives it, converted on its own: no byte
  // of it drives the terminal, and its last byte cannot join the text after
  // it.
  //
  // On a terminal whose locale is not UTF-8, each byte the locale's
  // character set prints no character for, or that is a C1 control
  // character (0x80 to 0x9F), is shown as `?` (every byte past ASCII in
  // the C locale), unless that character set is Shift_JIS itself.
  static Piece name(std::string_view shift_jis) { return {Kind::kName, shift_jis}; }
  // The name of a disk, in a --verbose line: each unit escaped_name()
  // (names.h) escapes in its escaped form wherever the line goes; on a
  // terminal each other unit as Piece::name() shows it, converted on its
  // own, so that a lead byte cannot take the backslash of an escape for
  // its trail.
  static Piece disk_name(std::string_view shift_jis) { return {Kind::kDiskName, shift_jis}; }
  // Text in the system's own encoding: a system error's text (the
  // locale's on POSIX, UTF-8 on Windows). A terminal is shown it with each
  // control character as `?`, and a terminal whose locale is not UTF-8
  // each byte as Piece::name() says; anywhere else it goes out in the
  // stream's encoding: its bytes on POSIX, code page 932 on Windows, where
  // a character that code page lacks becomes `?`.
  static Piece native(std::string_view text) { return {Kind::kNative, text}; }
  // A path in the system's own encoding, as the command line gave it or
  // the system made it: as Piece::native(), with the separators Windows
  // writes (`\`) on Windows.
  static Piece path(std::string_view text) { return {Kind::kPath, text}; }

  Kind kind;
  std::string_view bytes;
};

// One message, its pieces in order:
//
//   print(stdout, {Piece::text("cutting ... "), Piece::name(name), Piece::text("\n")});
using Message = std::initializer_list<Piece>;

// Writes `message` to `stream` (stdout or stderr) at once: the one place a
// message is written.
void print(std::FILE* stream, Message message);
// The same for a message of the tool's own text alone.
void print(std::FILE* stream, std::string_view text);

// A warning, or a --verbose line, on standard error. The progress lines
// still buffered go out first, so that both streams sent to one place keep
// their order.
void print_warning(Message message);
void print_warning(std::string_view text);

// A failure message, or the line that says which file and why, on
// standard error. It goes out before standard output is flushed, so that a
// console that cannot take the progress lines still gets it.
void print_failure(std::string_view text);

// The progress line of a fixed file, and of a directory file with its
// size: the name's bytes as they are, whatever they hold; on a terminal,
// as Piece::name() shows them.
void print_fixed_line(std::string_view name);
void print_directory_line(const std::string& name, int size);

// The warning for a file whose data may be incomplete.
void print_partly_read(std::string_view name);
// The warning for a file passed over, its name refused.
void print_not_written(std::string_view name);

// The line that follows a failure message, as GNU tools say which file and
// why: "tunerip: PATH: REASON\n". PATH is `path` as the system names it (an
// image as given, an output folder), a Piece::path().
void print_detail_line(const std::string& path, const std::string& reason);
// The same for the file `name` in the output folder `folder`: PATH is the
// folder, the system's separator unless it is the current folder (empty),
// and the name as its progress line shows it, which a terminal shows as
// that line does; anywhere else the name's bytes go out as they are.
void print_detail_line(const std::string& folder, std::string_view name, const std::string& reason);

// The --verbose line for disk `index` of the image, whose header names it
// `disk_name`, and what the disk was taken for.
void print_disk_line(int index, std::string_view disk_name, const std::string& verdict);

// A line of --json on standard output, written whole at once
// (platform::write_standard_output()): its bytes as they are, UTF-8, and
// on a terminal whose locale is not UTF-8 as ascii_json() (json_line.h)
// gives them. An interrupt ends the run even while it waits for a reader
// that has stalled, which then has the line cut short.
void print_json_line(std::string_view line);

// The --version line.
void print_version_line(const char* version);

// Sends what standard output still buffers, before the tool waits for a
// key.
void flush_output();

// Flushes standard output at the end of a run. False, after saying so on
// standard error, when any of it could not be written.
bool finish_console();

}  // namespace tunerip
