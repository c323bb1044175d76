// The tool's console output. Every message goes through print() or a
// Message, which show the Shift_JIS text readably on a console (as UTF-8
// or UTF-16, as the platform layer's write_text() takes it) and keep the
// exact bytes anywhere else.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"

namespace tunerip {

// Writes one message to `stream` (stdout or stderr).
void print(std::FILE* stream, std::string_view text);

// One message made of pieces that a terminal shows each in its own way.
// Anywhere else (a file, a pipe) the pieces' bytes go out as they are, one
// after the other, and nothing is changed.
//
//   Message().text("cutting ... ").name(name).text("\n").print(stdout);
class Message {
 public:
  // The tool's own text, ASCII or Shift_JIS, shown as print() shows it.
  Message& text(std::string_view shift_jis);
  // A name from a disk, Shift_JIS as stored. A terminal is shown it as
  // name_for_terminal() (names.h) gives it, converted on its own: no byte
  // of it drives the terminal, and its last byte cannot join the text after
  // it.
  Message& name(std::string_view shift_jis);
  // Text in the system's own encoding: a path as the command line gave it,
  // a system error's text (the locale's on POSIX, UTF-8 on Windows). A
  // terminal is shown it with each control character as `?`.
  Message& native(std::string_view text);

  // Writes the whole message to `stream` (stdout or stderr) at once.
  void print(std::FILE* stream) const;

 private:
  enum class Kind { kText, kName, kNative };
  struct Piece {
    Kind kind;
    std::string bytes;
  };
  std::vector<Piece> pieces_;
};

// Prints `format`, a message of messages.h whose only conversion is the
// name's "%s", with `name` in its place; on a terminal the name is shown
// as Message::name() shows it.
void print_with_name(std::FILE* stream, std::string_view format, std::string_view name);

// The progress line of a fixed file, and of a directory file with its
// size: the name's bytes as they are, whatever they hold; on a terminal,
// as Message::name() shows them.
void print_fixed_line(const char* name);
void print_directory_line(const std::string& name, int size);

// The warning for a file whose data may be incomplete, on standard error.
void print_partly_read(const std::string& name);

// The line that follows a failure message, on standard error, as GNU
// tools say which file and why: "tunerip: PATH: REASON\n". PATH is `path`
// as the system names it (an image as given, an output folder).
void print_detail_line(const std::string& path, const std::string& reason);
// The same for the file `name` in the output folder `folder`: PATH is the
// folder, a `/` unless it is the current folder (empty), and the name as
// its progress line shows it, which a console shows decoded as that line;
// anywhere else every byte goes out as it is.
void print_detail_line(const std::string& folder, const std::string& name,
                       const std::string& reason);

// With --verbose, the line that says that the files of the `number`th
// image go into `folder`, one of another name than -b gives it; standard
// output is flushed first.
void print_image_folder(int number, const std::string& folder);

// The --version line.
void print_version_line(const char* version);

// Prints the message for an output that failed, "cannot create the
// folder" or "cannot write the file", and its detail line. It goes out
// before standard output is flushed, so that a console that cannot take
// the progress lines still gets it.
void report_output_failure(const OutputFailure& failure);

// Flushes standard output at the end of a run. False, after saying so on
// standard error, when any of it could not be written.
bool finish_console();

}  // namespace tunerip
