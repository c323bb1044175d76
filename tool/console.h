// The tool's console output. Every message goes through print(), which
// shows the Shift_JIS text readably on a console (as UTF-8 or UTF-16, as
// the platform layer's write_text() takes it) and keeps the exact bytes
// anywhere else.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "output_file.h"

namespace tunerip {

// Writes one message to `stream` (stdout or stderr).
void print(std::FILE* stream, std::string_view text);

// Writes a message whose one "%s" is a path in the system's form (UTF-8 on
// Windows, bytes on POSIX) rather than Shift_JIS text; `number` fills a
// "%d" before it, if there is one. On a console the path is shown as the
// system names it, and anywhere else its bytes go out as they are.
void print_with_path(std::FILE* stream, std::string_view format, const std::string& path,
                     int number = 0);

// The progress line of a fixed file, and of a directory file with its
// size: the name's bytes as they are, whatever they hold.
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
